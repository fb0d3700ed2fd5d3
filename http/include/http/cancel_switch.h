// Aborting the page requests of one worker thread from another thread.
//
// A worker binds its thread to a CancelSwitch for as long as a ScopedCancelBinding lives; from
// then on any thread may call Cancel(), which ends the request the worker is running (connecting,
// waiting for an answer or reading the body) at once, and makes every later request of the bound
// thread fail before it opens a connection. An aborted or refused request yields the empty result.
#pragma once

#include <memory>

namespace ch {

// What the copies of one switch share; known only inside the HTTP layer.
struct CancelState;

class CancelSwitch {
 public:
  // A switch that is not cancelled. Copies share one state: cancelling any copy cancels them all,
  // so the window and the worker can each hold one without caring which lives longer.
  CancelSwitch();

  // Sets the switch for good and wakes every thread bound to it. Callable from any thread, any
  // number of times; returns without waiting for the aborted requests to end.
  void Cancel();
  // True once Cancel() was called on this switch or one of its copies.
  bool IsCancelled() const;

 private:
  friend class ScopedCancelBinding;
  std::shared_ptr<CancelState> state_;
};

// Binds the requests of the constructing thread to `cancelSwitch` until destruction. Bindings
// nest: the inner one governs until it ends, then the outer one again. Construct and destroy on
// the same thread.
class ScopedCancelBinding {
 public:
  explicit ScopedCancelBinding(const CancelSwitch& cancelSwitch);
  ~ScopedCancelBinding();
  ScopedCancelBinding(const ScopedCancelBinding&) = delete;
  ScopedCancelBinding& operator=(const ScopedCancelBinding&) = delete;

 private:
  std::shared_ptr<CancelState> state_;
  std::shared_ptr<CancelState> outer_;
};

// True when the calling thread is bound to a switch that has been set: its requests are refused,
// so work that only leads up to more requests can stop.
bool ThisThreadIsCancelled();

}  // namespace ch
