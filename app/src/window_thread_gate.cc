#include "window_thread_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <condition_variable>

namespace ch {
namespace {

const QEvent::Type kWakeUp = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// One request, shared by the queue and its waiting thread: it owns its task, so neither side
// depends on the other's frame for it.
struct WindowThreadGate::Request {
  enum class State { kQueued, kRunning, kDone, kRefused };

  explicit Request(std::function<void()> work) : task(std::move(work)) {}

  std::function<void()> task;
  std::mutex mutex;
  std::condition_variable changed;
  State state = State::kQueued;

  void Set(State next) {
    std::lock_guard lock(mutex);
    state = next;
    changed.notify_all();
  }
  // Waits until the request has run or was refused; true when it ran.
  bool WaitForEnd() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return state == State::kDone || state == State::kRefused; });
    return state == State::kDone;
  }
};

WindowThreadGate::WindowThreadGate() = default;

WindowThreadGate::~WindowThreadGate() {
  Close();
}

bool WindowThreadGate::Run(std::function<void()> task) {
  if (QThread::currentThread() != thread()) {
    return RunFromOtherThread(std::move(task));
  }
  if (IsClosed()) {
    return false;
  }
  task();
  return true;
}

bool WindowThreadGate::RunFromOtherThread(std::function<void()> task) {
  auto request = std::make_shared<Request>(std::move(task));
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return false;
    }
    requests_.push_back(request);
  }
  QCoreApplication::postEvent(this, new QEvent(kWakeUp));
  return request->WaitForEnd();
}

std::shared_ptr<WindowThreadGate::Request> WindowThreadGate::TakeRequest() {
  std::lock_guard lock(mutex_);
  if (closed_ || requests_.empty()) {
    return nullptr;
  }
  std::shared_ptr<Request> request = std::move(requests_.front());
  requests_.pop_front();
  // Marked under the gate's lock, so a Close() that comes later finds it running, not queued.
  request->Set(Request::State::kRunning);
  ++running_;
  return request;
}

void WindowThreadGate::RunRequest(Request& request) {
  request.task();
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  request.Set(Request::State::kDone);
}

void WindowThreadGate::customEvent(QEvent*) {
  while (std::shared_ptr<Request> request = TakeRequest()) {
    RunRequest(*request);
  }
}

void WindowThreadGate::Close() {
  std::deque<std::shared_ptr<Request>> refused;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    refused.swap(requests_);
  }
  for (const std::shared_ptr<Request>& request : refused) {
    request->Set(Request::State::kRefused);
  }
}

bool WindowThreadGate::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool WindowThreadGate::IsRunningRequest() const {
  std::lock_guard lock(mutex_);
  return running_ > 0;
}

}  // namespace ch
