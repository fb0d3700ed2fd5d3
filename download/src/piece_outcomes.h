// How the pieces of one round of an HLS lesson ended, gathered from every thread that ends one
// (the transfers' and the committer's): the first failure that stays, which stops the round, and
// the pieces whose failure may pass, for the next round.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "download/result.h"

namespace ch {

class PieceOutcomes {
 public:
  // Job `job` ended with `status`. Done is nothing to note.
  void Record(size_t job, const Status& status);
  // A failure that stays came: start no more pieces.
  bool Stopping() const { return stopping_.load(); }

  std::optional<Failure> Staying() const;
  std::vector<size_t> ToRetry() const;
  // The last failure that may pass.
  std::optional<Failure> Passing() const;

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> stopping_{false};
  std::optional<Failure> staying_;
  std::optional<Failure> passing_;
  std::vector<size_t> toRetry_;
};

}  // namespace ch
