/*
 * Wraps each piece of work in a custom event posted to the mailbox; the mailbox's event handler
 * runs it on the mailbox's thread. The event type is registered once per process.
 */
#include "window_mailbox.h"

#include <QCoreApplication>
#include <QEvent>

namespace ch {
namespace {

const QEvent::Type kWork = static_cast<QEvent::Type>(QEvent::registerEventType());

class WorkEvent : public QEvent {
 public:
  explicit WorkEvent(std::function<void()> work) : QEvent(kWork), work_(std::move(work)) {}
  void Run() { work_(); }

 private:
  std::function<void()> work_;
};

}  // namespace

void WindowMailbox::Post(std::function<void()> work) {
  QCoreApplication::postEvent(this, new WorkEvent(std::move(work)));
}

bool WindowMailbox::event(QEvent* event) {
  if (event->type() == kWork) {
    static_cast<WorkEvent*>(event)->Run();
    return true;
  }
  return QObject::event(event);
}

}  // namespace ch
