#include "lesson_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "lesson_file_identity.h"

namespace ch {

bool IsSuccessStatus(int status) {
  return status >= 200 && status <= 299;
}

std::string StatusFailure(const ResponseHead& head, const std::string& url) {
  return "HTTP " + std::to_string(head.status) + " for " + url;
}

Status TransferStatus(const FetchResult& result, const std::string& sinkFailure,
                      const std::string& url) {
  switch (result.outcome) {
    case FetchResult::Outcome::kComplete:
      return Done{};
    case FetchResult::Outcome::kStoppedBySink:
      return Failure{sinkFailure.empty() ? "the transfer of " + url + " was stopped" : sinkFailure};
    case FetchResult::Outcome::kFailed:
      break;
  }
  return Failure{"cannot fetch " + url + ": " + result.error};
}

bool BufferSink::Start(const ResponseHead& head) {
  finalUrl_ = head.finalUrl.empty() ? url_ : head.finalUrl;
  if (!IsSuccessStatus(head.status)) {
    failure_ = StatusFailure(head, url_);
    return false;
  }
  return !cancel_.IsCancelled();
}

bool BufferSink::Write(std::string_view bytes) {
  if (cancel_.IsCancelled()) {
    return false;
  }
  if (body_.size() + bytes.size() > limit_) {
    failure_ = url_ + " is larger than " + std::to_string(limit_) + " bytes";
    return false;
  }
  body_.append(bytes);
  return true;
}

void BufferSink::Reset() {
  body_.clear();
  finalUrl_.clear();
  failure_.clear();
}

bool PauseBeforeRetry(const LessonRun& run, int attempt, int retryAfterSeconds) {
  const RetrySettings& retry = run.settings.retry;
  double seconds = retry.firstPauseSeconds * std::pow(2.0, attempt - 1);
  if (retryAfterSeconds >= 0) {
    seconds = retryAfterSeconds;
  }
  seconds = std::min(seconds, retry.longestPauseSeconds);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(seconds));
  // In short steps, so that a cancel is seen within a fraction of a second.
  constexpr auto kStep = std::chrono::milliseconds(50);
  while (Clock::now() < end) {
    if (run.cancel.IsCancelled()) {
      return false;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(kStep, end - Clock::now()));
  }
  return !run.cancel.IsCancelled();
}

std::string AfterAttempts(const std::string& reason, int attempts) {
  return attempts > 1 ? reason + " (tried " + std::to_string(attempts) + " times)" : reason;
}

Status FetchInto(LessonRun& run, BufferSink& sink) {
  for (int attempt = 1;; ++attempt) {
    sink.Reset();
    const FetchResult result =
        run.fetcher.Fetch(FetchOrder{sink.Url(), std::nullopt, run.lesson.lessonPage}, sink);
    Status status = TransferStatus(result, sink.StopReason(), sink.Url());
    if (status || !result.retryable || attempt > run.settings.retry.retries ||
        !PauseBeforeRetry(run, attempt, result.retryAfterSeconds)) {
      return status ? status : Status(Failure{AfterAttempts(status.Reason(), attempt)});
    }
  }
}

Status PublishLessonFile(LessonRun& run, const std::filesystem::path& file,
                         const std::filesystem::path& to) {
  if (Status marked = MarkLessonSource(file, run.lesson.address); !marked) {
    return marked;
  }
  if (Status renamed = RenameFile(file, to); !renamed) {
    return renamed;
  }
  run.finalPath = to;
  return MoveLessonSource(file, to);
}

}  // namespace ch
