/*
 * Tracks the median of finished segment sizes with two heaps under one mutex, so Limit reads it
 * straight off the lower heap's top.
 */
#include "segment_size_bound.h"

#include <algorithm>

namespace ch {

void SegmentSizeBound::Add(uint64_t size) {
  std::lock_guard lock(mutex_);
  if (lower_.empty() || size <= lower_.top()) {
    lower_.push(size);
  } else {
    upper_.push(size);
  }
  // Keep the halves even, the lower one holding the odd one out.
  if (lower_.size() > upper_.size() + 1) {
    upper_.push(lower_.top());
    lower_.pop();
  } else if (upper_.size() > lower_.size()) {
    lower_.push(upper_.top());
    upper_.pop();
  }
}

uint64_t SegmentSizeBound::Limit() const {
  std::lock_guard lock(mutex_);
  if (lower_.empty()) {
    return kMostBytes;
  }
  const uint64_t median = lower_.top();
  // Checked before multiplying so that median * 16 cannot overflow; a 100 MiB median gives 1600
  // MiB, while a 200 MiB one is above 128 MiB and is capped at 2 GiB.
  return median > kMostBytes / kTimesMedian ? kMostBytes
                                            : std::min(kMostBytes, median * kTimesMedian);
}

}  // namespace ch
