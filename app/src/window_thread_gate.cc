#include "window_thread_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <memory>

namespace ch {
namespace {

const QEvent::Type kWakeUp = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

WindowThreadGate::WindowThreadGate() = default;

bool WindowThreadGate::Run(const std::function<void()>& task) {
  if (QThread::currentThread() != thread()) {
    return RunFromOtherThread(task);
  }
  if (IsClosed()) {
    return false;
  }
  task();
  return true;
}

bool WindowThreadGate::RunFromOtherThread(const std::function<void()>& task) {
  // `done` outlives this call when the gate closes before the request runs; the request then sees
  // the gate closed and does not touch `task`, which lives in the waiting thread's frame.
  auto done = std::make_shared<bool>(false);
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return false;
    }
    requests_.emplace_back([this, &task, done] {
      // Close() runs on this same thread, so the gate cannot close between this check and the
      // end of the task.
      if (IsClosed()) {
        return;
      }
      task();
      std::lock_guard lock(mutex_);
      *done = true;
      finished_.notify_all();
    });
  }
  QCoreApplication::postEvent(this, new QEvent(kWakeUp));
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return *done || closed_; });
  return *done;
}

void WindowThreadGate::customEvent(QEvent*) {
  for (;;) {
    std::function<void()> request;
    {
      std::lock_guard lock(mutex_);
      if (requests_.empty()) {
        return;
      }
      request = std::move(requests_.front());
      requests_.pop_front();
    }
    request();
  }
}

void WindowThreadGate::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  requests_.clear();
  finished_.notify_all();
}

bool WindowThreadGate::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace ch
