// Transfer speed over the last few seconds, from byte counts and the times they arrived.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

namespace ch {

class SpeedMeter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWindow{5};

  explicit SpeedMeter(Clock::time_point start) : start_(start) {}

  void Add(uint64_t bytes, Clock::time_point now);
  // The bytes that arrived within the window before `now`, per second of that window (or of the
  // time since the start, when that is shorter).
  double BytesPerSecond(Clock::time_point now);

 private:
  void Forget(Clock::time_point now);

  Clock::time_point start_;
  std::deque<std::pair<Clock::time_point, uint64_t>> samples_;
  uint64_t bytesInWindow_ = 0;
};

}  // namespace ch
