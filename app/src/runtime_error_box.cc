#include "runtime_error_box.h"

#include <QMessageBox>
#include <QThread>
#include <iostream>

#include "app/gbk_codec.h"
#include "app/main_window.h"
#include "qt_text.h"
#include "text/runtime_error.h"

namespace ch {
namespace {

void ShowRuntimeErrorBox(const Text& report) {
  // No owner: the box blocks the whole program, not only the window.
  QMessageBox box(QMessageBox::Critical, ToQString(std::string_view(kRuntimeErrorCaption)),
                  ToQString(report.View()), QMessageBox::Ok);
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
