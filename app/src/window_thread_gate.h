// Carries out other threads' requests on the window thread while they wait, until the window
// closes. After Close() no request runs and every waiting thread is released at once, so the
// window thread may then join a worker without either waiting on the other.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace ch {

class WindowThreadGate : public QObject {
 public:
  // Lives on the window thread, the thread that creates it.
  WindowThreadGate();

  // On the window thread: runs `task` at once. On any other thread: runs it on the window thread
  // and waits until it has run. Returns false, without running it, once the gate is closed.
  bool Run(const std::function<void()>& task);
  // On the window thread: refuses every later request and releases every waiting thread.
  void Close();
  bool IsClosed() const;

 protected:
  // A wake-up posted with a request: runs the requests waiting in the queue.
  void customEvent(QEvent* event) override;

 private:
  bool RunFromOtherThread(const std::function<void()>& task);

  mutable std::mutex mutex_;
  std::condition_variable finished_;
  // The requests travel through this queue under `mutex_`, not inside the posted event, so that
  // the hand-over is visible to thread checkers; the event only wakes the window thread.
  std::deque<std::function<void()>> requests_;
  bool closed_ = false;
};

}  // namespace ch
