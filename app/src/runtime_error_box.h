// Shows run-time error reports as the message box captioned "错误", with the stop icon and OK.
#pragma once

namespace ch {

class MainWindow;

// From now on reports raised on the window thread show the box at once; reports raised on any
// other thread show it on the window thread while that thread waits for it to be closed. Once the
// window has closed, reports go to standard error.
void InstallRuntimeErrorBox(MainWindow& window);

}  // namespace ch
