/*
 * Overrides QApplication::notify to time each outermost dispatched event while timing is on and
 * adds it to the figures. Events sent from inside a handler count toward their outer event's time.
 */
#include "timed_application.h"

namespace ch {

TimedApplication::TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TimedApplication::StartTiming() {
  figures_ = {};
  timing_ = true;
}

bool TimedApplication::notify(QObject* receiver, QEvent* event) {
  if (!timing_ || depth_ > 0) {
    return QApplication::notify(receiver, event);
  }
  // The event may be gone once dispatched.
  const QEvent::Type type = event->type();
  const auto start = std::chrono::steady_clock::now();
  ++depth_;
  const bool accepted = QApplication::notify(receiver, event);
  --depth_;
  Record(type, std::chrono::steady_clock::now() - start);
  return accepted;
}

// Every timed event counts toward events and longestEvent; MetaCall events, which carry queued
// slot calls, also count toward the queued-call totals.
void TimedApplication::Record(QEvent::Type type, std::chrono::nanoseconds took) {
  ++figures_.events;
  if (took > figures_.longestEvent) {
    figures_.longestEvent = took;
    figures_.longestEventType = type;
  }
  if (type == QEvent::MetaCall) {
    ++figures_.queuedCalls;
    figures_.queuedCallsTotal += took;
    figures_.longestQueuedCall = std::max(figures_.longestQueuedCall, took);
  }
}

}  // namespace ch
