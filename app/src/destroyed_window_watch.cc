#include "destroyed_window_watch.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QWidget>

namespace ch {

DestroyedWindowWatch::DestroyedWindowWatch(QWidget& window) : window_(window) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

bool DestroyedWindowWatch::IsDestructionOfWindow(const void* xcbEvent) const {
  // Compared whole: an event another client sent with SendEvent carries the bit 0x80 as well, and
  // only claims that the window is gone.
  if (static_cast<const xcb_generic_event_t*>(xcbEvent)->response_type != XCB_DESTROY_NOTIFY) {
    return false;
  }
  const WId id = window_.internalWinId();
  return id != 0 && static_cast<const xcb_destroy_notify_event_t*>(xcbEvent)->window == id;
}

bool DestroyedWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType == "xcb_generic_event_t" && IsDestructionOfWindow(message)) {
    // Queued: the X event is still being handled; the close runs once that is done.
    QMetaObject::invokeMethod(
        &window_, [window = &window_] { window->close(); }, Qt::QueuedConnection);
  }
  return false;
}

}  // namespace ch
