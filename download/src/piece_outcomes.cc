#include "piece_outcomes.h"

#include <algorithm>

namespace ch {

void PieceOutcomes::Record(size_t job, const Status& status) {
  if (status) {
    return;
  }
  std::lock_guard lock(mutex_);
  if (status.Is(FailureCode::kUnavailable)) {
    toRetry_.push_back(job);
    // The longest wait that any server of the round asked for holds for the whole next round.
    const int wait = passing_
                         ? std::max(passing_->retryAfterSeconds, status.Error().retryAfterSeconds)
                         : status.Error().retryAfterSeconds;
    passing_ = status.Error();
    passing_->retryAfterSeconds = wait;
  } else if (!staying_) {
    staying_ = status.Error();
    stopping_.store(true);
  }
}

std::optional<Failure> PieceOutcomes::Staying() const {
  std::lock_guard lock(mutex_);
  return staying_;
}

std::vector<size_t> PieceOutcomes::ToRetry() const {
  std::lock_guard lock(mutex_);
  return toRetry_;
}

std::optional<Failure> PieceOutcomes::Passing() const {
  std::lock_guard lock(mutex_);
  return passing_;
}

}  // namespace ch
