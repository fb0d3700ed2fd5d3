// The cancel switch state that the calling thread's requests are bound to, kept per thread.
#pragma once

#include <memory>

#include "http/cancel_switch.h"

namespace ch {

// The switch state that the calling thread's requests are bound to, or null.
std::shared_ptr<CancelSwitch::State> ThisThreadCancelState();
void SetThisThreadCancelState(std::shared_ptr<CancelSwitch::State> state);

// True when the calling thread is bound to a switch that has been set.
bool ThisThreadIsCancelled();

}  // namespace ch
