#include "app/runtime_error_box.h"

#include <QEvent>
#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <iostream>
#include <memory>

#include "qt_text.h"
#include "text/gbk_codec.h"
#include "text/runtime_error.h"
#include "window_thread_gate.h"

namespace ch {
namespace {

void ShowRuntimeErrorBox(const Text& report) {
  // No owner: the box blocks the whole program, not only the window.
  QMessageBox box(QMessageBox::Critical, ToQString(std::string_view(kRuntimeErrorCaption)),
                  ToQString(report.View()), QMessageBox::Ok);
  box.setObjectName(QStringLiteral("runtimeErrorBox"));
  box.exec();
}

// Carries other threads' reports to the window thread until the watched window closes.
class ReportGate : public WindowThreadGate {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      Close();
    }
    return WindowThreadGate::eventFilter(watched, event);
  }
};

// The presenter may be copied by a reporting thread and released there last; the gate is then
// deleted on its own thread.
std::shared_ptr<ReportGate> MakeReportGate() {
  return std::shared_ptr<ReportGate>(new ReportGate, [](ReportGate* gate) {
    if (QThread::currentThread() == gate->thread()) {
      delete gate;
    } else {
      gate->deleteLater();
    }
  });
}

}  // namespace

void InstallRuntimeErrorBox(QWidget& window) {
  std::shared_ptr<ReportGate> gate = MakeReportGate();
  window.installEventFilter(gate.get());
  SetRuntimeErrorPresenter([gate](const Text& report) {
    if (QThread::currentThread() == gate->thread()) {
      ShowRuntimeErrorBox(report);
      return;
    }
    // The box gets its own copy: it may still show while the reporting thread is gone.
    if (!gate->Run([report] { ShowRuntimeErrorBox(report); })) {
      std::cerr << GbkToUtf8(report.View()) << std::flush;
    }
  });
}

}  // namespace ch
