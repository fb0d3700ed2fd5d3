// When a failed attempt is made again, the same for the lesson's address, playlists, keys and
// segments: only a failure that may pass (kUnavailable) is tried again, at most `retries` more
// times, after a pause that doubles from the first one, or after the wait the server asked for;
// either is capped at the longest pause. A cancel ends the pause at once.
#pragma once

#include "download/download_cancel.h"
#include "download/lesson_downloader.h"
#include "download/result.h"

namespace ch {

class RetryPolicy {
 public:
  RetryPolicy(const RetrySettings& settings, const DownloadCancel& cancel)
      : settings_(settings), cancel_(cancel) {}

  // After `attempts` attempts, the last of which ended in `failure`: true once the pause before
  // the next one is over; false when it is not worth another, the attempts are used up, or a
  // cancel came (then Cancelled() says so).
  bool AnotherAttempt(const Failure& failure, int attempts) const;
  // The seconds to wait before attempt `attempts` + 1.
  double PauseSeconds(int attempts, int retryAfterSeconds) const;
  bool Cancelled() const { return cancel_.IsCancelled(); }

  // Runs `attempt` (returning a Result) until it succeeds or no further attempt is due. A
  // failure after several attempts says how many; a cancel during a pause ends as kCancelled.
  template <class Attempt>
  auto Run(Attempt&& attempt) const -> decltype(attempt()) {
    for (int attempts = 1;; ++attempts) {
      auto result = attempt();
      if (result.Ok() || !AnotherAttempt(result.Error(), attempts)) {
        if (!result.Ok() && Cancelled()) {
          return CancelledError();
        }
        return result.Ok() ? std::move(result) : decltype(result)(After(result.Error(), attempts));
      }
    }
  }

  // `failure` with " (tried N times)" once there was more than one attempt.
  static Failure After(Failure failure, int attempts);

 private:
  const RetrySettings& settings_;
  const DownloadCancel& cancel_;
};

}  // namespace ch
