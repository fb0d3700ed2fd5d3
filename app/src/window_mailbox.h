// Work handed from other threads to the window thread without waiting for it, as plain values.
//
// The work travels inside a posted event that owns it, so nothing is shared between the threads
// but Qt's event queue; work posted to a mailbox that is gone by then is dropped with the event.
#pragma once

#include <QObject>
#include <functional>

namespace ch {

class WindowMailbox : public QObject {
 public:
  // Lives on the thread that creates it, the window thread.
  explicit WindowMailbox(QObject* parent = nullptr) : QObject(parent) {}

  // From any thread: `work` runs on the mailbox's thread, later, in the order posted.
  void Post(std::function<void()> work);

 protected:
  bool event(QEvent* event) override;
};

}  // namespace ch
