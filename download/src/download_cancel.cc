/*
 * A cancellation flag shared through State with any number of subscribers. Cancel sets it once,
 * runs each registered action under the mutex, and wakes WaitFor. A Subscription holds its Entry
 * and a weak pointer to State, so when it ends before Cancel it takes its action off the list, and
 * when it outlives the State it does nothing.
 */
#include "download/download_cancel.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

namespace ch {

struct DownloadCancel::Subscription::Entry {
  std::weak_ptr<DownloadCancel::State> state;
  std::function<void()> action;
};

struct DownloadCancel::State {
  // Held while actions run, so that a subscription that ends waits for its running action.
  std::mutex mutex;
  std::condition_variable cancelled;
  // Read without the mutex, so that code holding locks of its own may ask at any time.
  std::atomic<bool> isCancelled = false;
  std::list<std::shared_ptr<Subscription::Entry>> entries;
};

DownloadCancel::DownloadCancel() : state_(std::make_shared<State>()) {}

void DownloadCancel::Cancel() {
  std::lock_guard lock(state_->mutex);
  // A second Cancel finds the flag set, so no action runs twice.
  if (state_->isCancelled) {
    return;
  }
  state_->isCancelled = true;
  for (const auto& entry : state_->entries) {
    entry->action();
  }
  // Once the list is cleared, a Subscription that still holds its entry finds nothing left to
  // remove.
  state_->entries.clear();
  state_->cancelled.notify_all();
}

bool DownloadCancel::IsCancelled() const {
  return state_->isCancelled.load();
}

bool DownloadCancel::WaitFor(std::chrono::duration<double> duration) const {
  std::unique_lock lock(state_->mutex);
  // True as soon as Cancel has been called, before or during the wait; false when the duration
  // passes first.
  return state_->cancelled.wait_for(lock, duration, [this] { return state_->isCancelled.load(); });
}

DownloadCancel::Subscription DownloadCancel::OnCancel(std::function<void()> action) const {
  std::lock_guard lock(state_->mutex);
  Subscription subscription;
  // When cancellation has already happened, the action runs at once and the returned subscription
  // is empty.
  if (state_->isCancelled) {
    action();
    return subscription;
  }
  subscription.entry_ = std::make_shared<Subscription::Entry>();
  subscription.entry_->state = state_;
  subscription.entry_->action = std::move(action);
  state_->entries.push_back(subscription.entry_);
  return subscription;
}

DownloadCancel::Subscription::Subscription(Subscription&& other) noexcept
    : entry_(std::move(other.entry_)) {}

DownloadCancel::Subscription& DownloadCancel::Subscription::operator=(
    Subscription&& other) noexcept {
  if (this != &other) {
    // The old entry moves into a temporary, whose destructor unsubscribes it before the new entry
    // is taken.
    Subscription ending(std::move(*this));
    entry_ = std::move(other.entry_);
  }
  return *this;
}

DownloadCancel::Subscription::~Subscription() {
  if (!entry_) {
    return;
  }
  if (const std::shared_ptr<State> state = entry_->state.lock()) {
    std::lock_guard lock(state->mutex);
    // Taking the mutex makes this wait for a Cancel that is running the actions.
    state->entries.remove(entry_);
  }
}

}  // namespace ch
