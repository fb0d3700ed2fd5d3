/*
 * Queues harvest runs from the window thread and carries them out one at a time on a single worker
 * thread, which the first press starts. queuedRuns_, running_ and stopping_ change only under
 * mutex_, and changed_ wakes both the worker waiting for a run and callers of WaitUntilIdle.
 * Stopping empties the queue, refuses later presses and sets the cancel switch bound to the
 * worker's thread. The run in progress then fails its next request, and the worker leaves its
 * loop.
 */
#include "harvest/harvest_runner.h"

#include "http/cancel_switch.h"

namespace ch {

HarvestRunner::HarvestRunner(HarvestWindow& window, RegexObject& linkMatcher,
                             std::function<void()> onIdle)
    : window_(window),
      linkMatcher_(linkMatcher),
      onIdle_(std::move(onIdle)),
      cancel_(std::make_unique<CancelSwitch>()) {}

HarvestRunner::~HarvestRunner() {
  Stop();
}

void HarvestRunner::StartHarvest() {
  std::lock_guard lock(mutex_);
  if (stopping_) {
    return;
  }
  ++queuedRuns_;
  if (!worker_.joinable()) {
    worker_ = std::thread(&HarvestRunner::HarvestThreadMain, this);
  }
  changed_.notify_all();
}

bool HarvestRunner::IsIdle() {
  std::lock_guard lock(mutex_);
  return queuedRuns_ == 0 && !running_;
}

void HarvestRunner::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  // Also returns once stopping, so it never hangs on a run that a stop has cut short.
  changed_.wait(lock, [this] { return stopping_ || (queuedRuns_ == 0 && !running_); });
}

void HarvestRunner::RequestStop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queuedRuns_ = 0;
    changed_.notify_all();
  }
  cancel_->Cancel();
}

void HarvestRunner::Stop() {
  RequestStop();
  if (worker_.joinable()) {
    worker_.join();
  }
}

// Waits for the next queued run; false once the runner stops.
bool HarvestRunner::TakeNextRun() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || queuedRuns_ > 0; });
  if (stopping_) {
    return false;
  }
  --queuedRuns_;
  running_ = true;
  return true;
}

// Marks the run ended; true when nothing else is queued.
bool HarvestRunner::EndRun() {
  std::lock_guard lock(mutex_);
  running_ = false;
  changed_.notify_all();
  // False while stopping, so onIdle_ is not called for a run that a stop ended.
  return queuedRuns_ == 0 && !stopping_;
}

void HarvestRunner::HarvestThreadMain() {
  const ScopedCancelBinding binding(*cancel_);
  while (TakeNextRun()) {
    HarvestCourses(window_, linkMatcher_);
    if (EndRun() && onIdle_) {
      onIdle_();
    }
  }
}

}  // namespace ch
