// The largest body a segment may have: 16 times the median size of the segments finished so far,
// or 2 GiB, whichever is less. A server that never ends a segment fills neither the memory nor
// the disk, while segments of any honest size pass: one is rarely twice the median.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

namespace ch {

class SegmentSizeBound {
 public:
  static constexpr uint64_t kMostBytes = 2ull << 30;
  static constexpr uint64_t kTimesMedian = 16;

  // A segment of `size` bytes is finished. Any thread.
  void Add(uint64_t size);
  uint64_t Limit() const;

 private:
  mutable std::mutex mutex_;
  // The smaller half of the sizes (its largest on top) and the larger half (its smallest on top).
  std::priority_queue<uint64_t> lower_;
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> upper_;
};

}  // namespace ch
