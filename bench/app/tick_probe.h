// A 1 ms repeating timer on the window thread that keeps the largest gap between its ticks: how
// long the event loop was kept from turning.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace ch {

class TickProbe : public QObject {
 public:
  TickProbe();

  void Start();
  void Stop() { timer_.stop(); }
  long long Ticks() const { return ticks_; }
  std::chrono::nanoseconds LongestGap() const { return longestGap_; }

 private:
  void Tick();

  QTimer timer_;
  std::chrono::steady_clock::time_point lastTick_;
  long long ticks_ = 0;
  std::chrono::nanoseconds longestGap_{0};
};

}  // namespace ch
