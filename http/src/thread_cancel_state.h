// The cancel switch state that the calling thread's requests are bound to, kept per thread.
#pragma once

#include <memory>

namespace ch {

struct CancelState;

// The switch state that the calling thread's requests are bound to, or null.
std::shared_ptr<CancelState> ThisThreadCancelState();
void SetThisThreadCancelState(std::shared_ptr<CancelState> state);

// True when the calling thread is bound to a switch that has been set.
bool ThisThreadIsCancelled();

}  // namespace ch
