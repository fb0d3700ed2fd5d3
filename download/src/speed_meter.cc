/*
 * Keeps byte counts over a sliding five-second window; every call first drops samples at or older
 * than now minus the window, so bytesInWindow_ always equals the sum of samples_.
 */
#include "speed_meter.h"

#include <algorithm>

namespace ch {

void SpeedMeter::Add(uint64_t bytes, Clock::time_point now) {
  Forget(now);
  samples_.emplace_back(now, bytes);
  bytesInWindow_ += bytes;
}

double SpeedMeter::BytesPerSecond(Clock::time_point now) {
  Forget(now);
  // Until five seconds have passed since start_, the elapsed time is the divisor; 4 MB after 2
  // seconds gives 2 MB per second.
  const Clock::time_point from = std::max(start_, now - kWindow);
  const double seconds = std::chrono::duration<double>(now - from).count();
  return seconds > 0 ? static_cast<double>(bytesInWindow_) / seconds : 0;
}

void SpeedMeter::Forget(Clock::time_point now) {
  while (!samples_.empty() && samples_.front().first <= now - kWindow) {
    bytesInWindow_ -= samples_.front().second;
    samples_.pop_front();
  }
}

}  // namespace ch
