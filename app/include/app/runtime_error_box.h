// Shows run-time error reports as the message box captioned "错误", with the stop icon and OK.
#pragma once

class QWidget;

namespace ch {

// From now on reports raised on the window thread show the box at once; reports raised on any
// other thread show it on the window thread while that thread waits for it to be closed. Once
// `window` has closed, reports go to standard error. Call it on the window thread; replace the
// presenter (SetRuntimeErrorPresenter) before `window` is destroyed.
void InstallRuntimeErrorBox(QWidget& window);

}  // namespace ch
