// Counts how many operations are in progress at once and keeps the most ever seen.
#pragma once

#include <atomic>

namespace ch {

class ConcurrencyGauge {
 public:
  void Enter() {
    const int now = inProgress_.fetch_add(1) + 1;
    // Raised by compare-exchange: a plain load-then-store lets an operation that saw fewer in
    // progress overwrite the higher figure of one that overlapped it.
    int most = most_.load();
    while (now > most && !most_.compare_exchange_weak(most, now)) {
    }
  }
  void Leave() { inProgress_.fetch_sub(1); }

  int InProgress() const { return inProgress_.load(); }
  int Most() const { return most_.load(); }

 private:
  std::atomic<int> inProgress_{0};
  std::atomic<int> most_{0};
};

}  // namespace ch
