#include "http/cancel_switch.h"

#include <algorithm>

#include "cancel_state.h"
#include "thread_transfers.h"

namespace ch {

void CancelSwitch::State::Bind(CURLM* multi) {
  std::lock_guard lock(mutex);
  boundThreads.push_back(multi);
}

void CancelSwitch::State::Unbind(CURLM* multi) {
  std::lock_guard lock(mutex);
  auto found = std::find(boundThreads.begin(), boundThreads.end(), multi);
  if (found != boundThreads.end()) {
    boundThreads.erase(found);
  }
}

void CancelSwitch::State::Cancel() {
  cancelled.store(true);
  // A wake-up sent while the thread is not polling is kept until its next poll, so a thread
  // between its check of the flag and its poll still returns at once.
  std::lock_guard lock(mutex);
  for (CURLM* multi : boundThreads) {
    curl_multi_wakeup(multi);
  }
}

CancelSwitch::CancelSwitch() : state_(std::make_shared<State>()) {}

void CancelSwitch::Cancel() {
  state_->Cancel();
}

bool CancelSwitch::IsCancelled() const {
  return state_->cancelled.load();
}

ScopedCancelBinding::ScopedCancelBinding(const CancelSwitch& cancelSwitch)
    : state_(cancelSwitch.state_), outer_(ThisThreadCancelState()) {
  SetThisThreadCancelState(state_);
  if (CURLM* multi = ThisThreadMulti()) {
    state_->Bind(multi);
  }
}

ScopedCancelBinding::~ScopedCancelBinding() {
  if (CURLM* multi = ThisThreadMulti()) {
    state_->Unbind(multi);
  }
  SetThisThreadCancelState(outer_);
}

}  // namespace ch
