/*
 * Decides whether a failed attempt is retried and how long to pause before the retry.
 */
#include "retry_policy.h"

#include <algorithm>
#include <cmath>

namespace ch {

double RetryPolicy::PauseSeconds(int attempts, int retryAfterSeconds) const {
  // For example, a first pause of 1 second gives 4 seconds after attempt 3. A negative
  // retryAfterSeconds means the server asked for no wait.
  const double doubling = settings_.firstPauseSeconds * std::pow(2.0, attempts - 1);
  const double seconds = retryAfterSeconds >= 0 ? retryAfterSeconds : doubling;
  return std::min(seconds, settings_.longestPauseSeconds);
}

bool RetryPolicy::AnotherAttempt(const Failure& failure, int attempts) const {
  if (failure.code != FailureCode::kUnavailable || attempts > settings_.retries ||
      cancel_.IsCancelled()) {
    return false;
  }
  const double pause = PauseSeconds(attempts, failure.retryAfterSeconds);
  return !cancel_.WaitFor(std::chrono::duration<double>(pause));
}

Failure RetryPolicy::After(Failure failure, int attempts) {
  if (attempts > 1) {
    failure.reason += " (tried " + std::to_string(attempts) + " times)";
  }
  return failure;
}

}  // namespace ch
