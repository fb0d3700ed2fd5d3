#include "lesson_run.h"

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

Status FetchInto(LessonRun& run, BufferSink& sink) {
  const FetchResult result = run.fetcher.Fetch(FetchOrder{sink.Url(), std::nullopt}, sink);
  return TransferStatus(result, sink.StopReason(), sink.Url());
}

}  // namespace ch
