// A cancel request shared by copies: whoever holds one may cancel. The download checks it between
// pieces and in every sink, waits that it makes end at once, and a fetcher subscribes to it to
// abort its transfers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace ch {

class DownloadCancel {
 public:
  // Ends a subscription: once it is gone its action never runs, and if the action is running on
  // another thread, its end waits for it.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

   private:
    friend class DownloadCancel;
    struct Entry;
    std::shared_ptr<Entry> entry_;
  };

  // Not cancelled; copies share one state.
  DownloadCancel();

  // Sets the cancel for good and runs each subscribed action once, on this thread. Any thread,
  // any number of times.
  void Cancel();
  bool IsCancelled() const;
  // Sleeps `duration`, or less when the cancel comes meanwhile; true when cancelled.
  bool WaitFor(std::chrono::duration<double> duration) const;
  // `action` runs once when the cancel comes, on the cancelling thread (at once, here, when it
  // has come already); it must be quick and must not subscribe or cancel.
  [[nodiscard]] Subscription OnCancel(std::function<void()> action) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ch
