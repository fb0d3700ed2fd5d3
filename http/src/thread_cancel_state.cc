/*
 * Keeps one cancel state per thread, which binds itself with SetThisThreadCancelState. An unbound
 * thread is never reported cancelled.
 */
#include "thread_cancel_state.h"

#include <utility>

#include "cancel_state.h"

namespace ch {
namespace {

thread_local std::shared_ptr<CancelState> thisThreadCancelState;

}  // namespace

std::shared_ptr<CancelState> ThisThreadCancelState() {
  return thisThreadCancelState;
}

void SetThisThreadCancelState(std::shared_ptr<CancelState> state) {
  thisThreadCancelState = std::move(state);
}

bool ThisThreadIsCancelled() {
  return thisThreadCancelState != nullptr && thisThreadCancelState->cancelled.load();
}

}  // namespace ch
