#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <iostream>

#include "app/gbk_codec.h"
#include "app/main_window.h"
#include "app/program.h"
#include "http/page_request.h"
#include "text/runtime_error.h"

namespace ch {
namespace {

void ShowRuntimeErrorBox(const Text& report) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"),
                  QString::fromStdString(GbkToUtf8(report.View())), QMessageBox::Ok);
  box.exec();
}

// Reports go to a message box on the window thread; a worker waits for it. Once the window has
// closed they go to standard error.
void InstallRuntimeErrorBox(MainWindow& window) {
  SetRuntimeErrorPresenter([&window](const Text& report) {
    if (QThread::currentThread() == window.thread()) {
      ShowRuntimeErrorBox(report);
    } else if (!window.RunOnWindowThread([&report] { ShowRuntimeErrorBox(report); })) {
      std::cerr << GbkToUtf8(report.View()) << std::flush;
    }
  });
}

}  // namespace

int RunProgram() {
  // The program reads no command line; Qt still wants one.
  static int argc = 1;
  static char name[] = "course-harvest";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  InitializePageAccess();

  InitializeGlobals();
  RegisterExitRoutine(&ReleaseGlobals);
  {
    MainWindow window(ProgramGlobals());
    InstallRuntimeErrorBox(window);
    window.ShowNotice();
    window.ShowCentred();
    QApplication::exec();
    // The window has closed: its harvest has been stopped and joined.
    window.StopHarvest();
    SetRuntimeErrorPresenter(nullptr);
  }
  RunExitRoutines();
  return 0;
}

}  // namespace ch
