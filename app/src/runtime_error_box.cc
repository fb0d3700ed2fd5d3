#include "runtime_error_box.h"

#include <QMessageBox>
#include <QThread>
#include <iostream>

#include "app/gbk_codec.h"
#include "app/main_window.h"
#include "text/runtime_error.h"

namespace ch {
namespace {

QString FromGbk(std::string_view gbk) {
  return QString::fromStdString(GbkToUtf8(gbk));
}

void ShowRuntimeErrorBox(const Text& report) {
  // No owner: the box blocks the whole program, not only the window.
  QMessageBox box(QMessageBox::Critical, FromGbk(kRuntimeErrorCaption), FromGbk(report.View()),
                  QMessageBox::Ok);
  box.setObjectName(QStringLiteral("runtimeErrorBox"));
  box.exec();
}

}  // namespace

void InstallRuntimeErrorBox(MainWindow& window) {
  SetRuntimeErrorPresenter([&window](const Text& report) {
    if (QThread::currentThread() == window.thread()) {
      ShowRuntimeErrorBox(report);
    } else if (!window.RunOnWindowThread([&report] { ShowRuntimeErrorBox(report); })) {
      std::cerr << GbkToUtf8(report.View()) << std::flush;
    }
  });
}

}  // namespace ch
