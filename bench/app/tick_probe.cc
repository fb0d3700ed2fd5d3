/*
 * Measures event-loop stalls with a 1 ms precise timer, each tick recording its gap since the
 * previous tick.
 */
#include "tick_probe.h"

namespace ch {

TickProbe::TickProbe() {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(1);
  connect(&timer_, &QTimer::timeout, this, &TickProbe::Tick);
}

void TickProbe::Start() {
  ticks_ = 0;
  longestGap_ = {};
  // Reset here, so the first gap is measured from Start rather than from an earlier run.
  lastTick_ = std::chrono::steady_clock::now();
  timer_.start();
}

void TickProbe::Tick() {
  const auto now = std::chrono::steady_clock::now();
  longestGap_ = std::max(longestGap_, std::chrono::nanoseconds(now - lastTick_));
  lastTick_ = now;
  ++ticks_;
}

}  // namespace ch
