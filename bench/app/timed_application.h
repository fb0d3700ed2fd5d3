// An application object that times every event the window thread's loop dispatches, so that a
// slow handler, such as one of the harvest's requests served on the window thread, shows up by
// itself and not only as a late timer tick.
#pragma once

#include <QApplication>
#include <QEvent>
#include <chrono>

namespace ch {

struct DispatchFigures {
  // Requests queued to the window thread from other threads (QEvent::MetaCall).
  long long queuedCalls = 0;
  std::chrono::nanoseconds queuedCallsTotal{0};
  std::chrono::nanoseconds longestQueuedCall{0};
  // Every event the loop dispatched.
  long long events = 0;
  std::chrono::nanoseconds longestEvent{0};
  QEvent::Type longestEventType = QEvent::None;
};

class TimedApplication : public QApplication {
 public:
  TimedApplication(int& argc, char** argv);

  // Starts counting afresh; events are timed only between Start() and Stop().
  void StartTiming();
  void StopTiming() { timing_ = false; }
  const DispatchFigures& Figures() const { return figures_; }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void Record(QEvent::Type type, std::chrono::nanoseconds took);

  bool timing_ = false;
  // Events sent from inside a handler are part of their outer event's time.
  int depth_ = 0;
  DispatchFigures figures_;
};

}  // namespace ch
