#include <QApplication>

#include "app/main_window.h"
#include "app/program.h"
#include "app/runtime_error_box.h"
#include "application_id.h"
#include "http/page_access.h"
#include "program_icon.h"
#include "text/runtime_error.h"

namespace ch {

int RunProgram() {
  // The program reads no command line; Qt still wants one.
  static int argc = 1;
  static char name[] = "course-harvest";
  static char* argv[] = {name, nullptr};
  // Before any thread exists, Qt's own included.
  InitializePageAccess();
  QApplication application(argc, argv);
  // Every window of the program shows its icon; the desktop finds the installed entry and icon
  // through the application id (on Wayland only through it).
  QApplication::setWindowIcon(ProgramIcon());
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));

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
