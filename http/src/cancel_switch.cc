/*
 * Copies of a CancelSwitch share one CancelState, so cancelling any copy is seen by all; a
 * ScopedCancelBinding makes that state the thread's own while it lives, then restores the outer
 * one.
 */
#include "http/cancel_switch.h"

#include "cancel_state.h"
#include "thread_cancel_state.h"
#include "thread_transfers.h"

namespace ch {

CancelSwitch::CancelSwitch() : state_(std::make_shared<CancelState>()) {}

void CancelSwitch::Cancel() {
  state_->Cancel();
}

bool CancelSwitch::IsCancelled() const {
  return state_->cancelled.load();
}

// Only a multi handle the thread already has when the binding is made gets registered for
// wake-ups.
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
