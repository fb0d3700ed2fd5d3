// Closes a top-level window whose X window another client has destroyed (xdotool windowclose, a
// killed frame). Qt takes note of the destruction but keeps the widget open, so without the watch
// the program would run on with no window to close. The close runs the window's ordinary close
// path: the harvest is cancelled and, the last window being closed, the event loop ends.
#pragma once

#include <QAbstractNativeEventFilter>

class QWidget;

namespace ch {

class DestroyedWindowWatch : public QAbstractNativeEventFilter {
 public:
  // Watches `window` until the watch is destroyed; `window` must outlive it.
  explicit DestroyedWindowWatch(QWidget& window);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  bool IsDestructionOfWindow(const void* xcbEvent) const;

  QWidget& window_;
};

}  // namespace ch
