#include "harvest/harvest.h"
#include "http/cancel_switch.h"

namespace ch {

HarvestRunner::HarvestRunner(HarvestWindow& window, RegexObject& linkMatcher)
    : window_(window), linkMatcher_(linkMatcher), cancel_(std::make_unique<CancelSwitch>()) {}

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
  changed_.wait(lock, [this] { return stopping_ || (queuedRuns_ == 0 && !running_); });
}

void HarvestRunner::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queuedRuns_ = 0;
    changed_.notify_all();
  }
  cancel_->Cancel();
  if (worker_.joinable()) {
    worker_.join();
  }
}

// Waits for the next queued run; false once the runner stops.
bool HarvestRunner::TakeNextRun() {
  std::unique_lock lock(mutex_);
  running_ = false;
  changed_.notify_all();
  changed_.wait(lock, [this] { return stopping_ || queuedRuns_ > 0; });
  if (stopping_) {
    return false;
  }
  --queuedRuns_;
  running_ = true;
  return true;
}

void HarvestRunner::HarvestThreadMain() {
  const ScopedCancelBinding binding(*cancel_);
  while (TakeNextRun()) {
    HarvestCourses(window_, linkMatcher_);
  }
}

}  // namespace ch
