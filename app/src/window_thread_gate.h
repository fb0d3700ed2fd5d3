// Carries out other threads' requests on the window thread while they wait, until the window
// closes.
//
// After Close() no request starts, and every thread whose request has not started is released at
// once, so the window thread may then join a worker without either waiting on the other. A
// request that has started runs to its end and its thread waits for that end, even when the gate
// closes meanwhile (a task may run a nested event loop, a message box say, during which the window
// can close): a task may therefore read and write what its waiting thread holds. Close() from
// inside such a task must not be followed by a join of that task's thread before the task ends.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace ch {

class WindowThreadGate : public QObject {
 public:
  // Lives on the window thread, the thread that creates it.
  WindowThreadGate();
  ~WindowThreadGate() override;

  // On the window thread: runs `task` at once. On any other thread: runs it on the window thread
  // and waits until it has run. Returns false, without running it, once the gate is closed.
  bool Run(std::function<void()> task);
  // On the window thread: refuses every later request and releases every thread whose request
  // has not started.
  void Close();
  bool IsClosed() const;
  // True while a request of another thread is running on the window thread.
  bool IsRunningRequest() const;

 protected:
  // A wake-up posted with a request: runs the requests waiting in the queue.
  void customEvent(QEvent* event) override;

 private:
  struct Request;

  bool RunFromOtherThread(std::function<void()> task);
  std::shared_ptr<Request> TakeRequest();
  void RunRequest(Request& request);

  mutable std::mutex mutex_;
  // The requests travel through this queue under `mutex_`, not inside the posted event, so that
  // the hand-over is visible to thread checkers; the event only wakes the window thread.
  std::deque<std::shared_ptr<Request>> requests_;
  bool closed_ = false;
  int running_ = 0;
};

}  // namespace ch
