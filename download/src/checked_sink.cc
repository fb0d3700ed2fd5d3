/*
 * Judges each answer against its Request before a subclass keeps any of the body, and judges how
 * the transfer ended. The fetcher calls Start with the head, which runs Check and then the
 * subclass's Open; each Write bounds and cuts a chunk before Take. The owner then calls End with
 * the fetcher's result, which calls Finish only when every promised byte came. A failure seen in
 * Start or Write is kept in failure_, returns false to stop the transfer, and is what End reports.
 */
#include "checked_sink.h"

#include <strings.h>

#include "content_range.h"

namespace ch {
namespace {

constexpr int kPartialContent = 206;
constexpr int kRangeNotSatisfiable = 416;
constexpr int kTooManyRequests = 429;

bool IsSuccess(int status) {
  return status >= 200 && status <= 299;
}

std::string Validator(const ResponseHead& head) {
  // A weak ETag cannot make a range request conditional.
  if (!head.etag.empty() && !head.etag.starts_with("W/")) {
    return head.etag;
  }
  // With no strong ETag, Last-Modified is used, or an empty string when that is absent too.
  return head.lastModified;
}

std::string Bytes(uint64_t first, uint64_t last) {
  return std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

Failure StatusFailure(int status, const std::string& url, int retryAfterSeconds) {
  std::string reason = "HTTP " + std::to_string(status) + " for " + url;
  // 429 and 5xx may pass with time; any other status is refused.
  if (status == kTooManyRequests || (status >= 500 && status <= 599)) {
    return UnavailableError(std::move(reason), retryAfterSeconds);
  }
  return RefusedError(std::move(reason));
}

Result<Accepted> CheckedSink::CheckNothingMore(const ResponseHead& head) const {
  const std::optional<ContentRange> range = ParseContentRange(head.contentRange);
  const uint64_t from = request_.range ? request_.range->offset : 0;
  if (range && !range->first && range->total == from) {
    Accepted accepted;
    accepted.status = head.status;
    accepted.offset = from;
    accepted.length = 0;
    accepted.total = range->total;
    accepted.nothingMore = true;
    return accepted;
  }
  const std::string said =
      head.contentRange.empty() ? "no length" : "\"" + head.contentRange + "\"";
  return DataLossError("the server of " + request_.url + " says that bytes from " +
                       std::to_string(from) + " are not there (" + said + ")");
}

Result<Accepted> CheckedSink::CheckPartial(const ResponseHead& head, Accepted accepted) const {
  const std::optional<ContentRange> range = ParseContentRange(head.contentRange);
  if (!range || !range->first) {
    return DataLossError(request_.url + " answered 206 without a byte range it holds (" +
                         (head.contentRange.empty() ? "none" : "\"" + head.contentRange + "\"") +
                         ")");
  }
  const uint64_t from = request_.range ? request_.range->offset : 0;
  // Bounds are inclusive: bytes 100-199 are 100 bytes.
  const uint64_t length = *range->last - *range->first + 1;
  if (*range->first != from) {
    return DataLossError(request_.url + " sent bytes " + Bytes(*range->first, *range->last) +
                         " when bytes from " + std::to_string(from) + " were asked for");
  }
  // An open-ended range takes whatever length the server holds.
  if (request_.range && request_.range->length && length != *request_.range->length) {
    return DataLossError(request_.url + " sent bytes " + Bytes(*range->first, *range->last) +
                         " when bytes " + Bytes(from, from + *request_.range->length - 1) +
                         " were asked for");
  }
  if (head.contentLength && *head.contentLength != length) {
    return DataLossError(request_.url + " sent a body of " + std::to_string(*head.contentLength) +
                         " bytes for bytes " + Bytes(*range->first, *range->last));
  }
  accepted.offset = from;
  accepted.length = length;
  accepted.total = range->total;
  return accepted;
}

Result<Accepted> CheckedSink::Check(const ResponseHead& head) const {
  // Without a range, a 416 falls through to the non-2xx refusal below.
  if (head.status == kRangeNotSatisfiable && request_.range) {
    return CheckNothingMore(head);
  }
  if (!IsSuccess(head.status)) {
    return StatusFailure(head.status, request_.url);
  }
  // Fetchers neither ask for nor undo an encoding, so an encoded body would not be the file's
  // bytes.
  if (!head.contentEncoding.empty() && strcasecmp(head.contentEncoding.c_str(), "identity") != 0) {
    return RefusedError(request_.url + " came encoded as \"" + head.contentEncoding +
                        "\", which was not asked for");
  }
  Accepted accepted;
  accepted.status = head.status;
  accepted.finalUrl = head.finalUrl.empty() ? request_.url : head.finalUrl;
  accepted.endMarked = head.endMarked;
  accepted.validator = Validator(head);
  if (head.status == kPartialContent) {
    return CheckPartial(head, std::move(accepted));
  }
  // A 2xx other than 206 holds the file from byte 0, so offset stays 0; for a ranged request, only
  // a caller that welcomes the whole file can use it.
  if (request_.range && !request_.wholeWelcome) {
    return RefusedError("the server of " + request_.url + " ignored the byte range of a segment");
  }
  // Without a Content-Length both stay empty, and the body runs until the transfer ends.
  accepted.length = head.contentLength;
  accepted.total = head.contentLength;
  return accepted;
}

Failure CheckedSink::TooLarge() const {
  return RefusedError(request_.url + " is larger than " + std::to_string(request_.mostBytes) +
                      " bytes" + request_.boundWhy);
}

bool CheckedSink::Stop(Failure failure) {
  failure_ = std::move(failure);
  return false;
}

bool CheckedSink::Start(const ResponseHead& head) {
  // Set even when the head is refused; End reports no answer only when Start never ran.
  started_ = true;
  if (cancel_.IsCancelled()) {
    return Stop(CancelledError());
  }
  Result<Accepted> accepted = Check(head);
  if (!accepted) {
    return Stop(accepted.Error());
  }
  answer_ = std::move(accepted.Value());
  // A declared length over the bound is refused before Open runs.
  if (answer_.length && *answer_.length > request_.mostBytes) {
    return Stop(TooLarge());
  }
  if (Status opened = Open(answer_); !opened) {
    return Stop(opened.Error());
  }
  return true;
}

bool CheckedSink::Write(std::string_view bytes) {
  if (cancel_.IsCancelled()) {
    return Stop(CancelledError());
  }
  // With a length of 100, 90 bytes received and a 30-byte chunk, only 10 bytes are taken, and
  // atLength_ makes Write return false; End counts that stop as complete.
  if (answer_.length && received_ + bytes.size() > *answer_.length) {
    // More than the answer said: what belongs to it is kept, the rest is not ours.
    bytes = bytes.substr(0, static_cast<size_t>(*answer_.length - received_));
    atLength_ = true;
  }
  // This also bounds bodies with no declared length, chunk by chunk.
  if (received_ + bytes.size() > request_.mostBytes) {
    return Stop(TooLarge());
  }
  if (Status taken = Take(bytes); !taken) {
    return Stop(taken.Error());
  }
  received_ += bytes.size();
  if (tracker_ != nullptr) {
    tracker_->AddBytes(bytes.size());
  }
  return !atLength_;
}

Status CheckedSink::TransferFailure(const FetchResult& result) const {
  switch (result.outcome) {
    case FetchResult::Outcome::kCancelled:
      return CancelledError();
    case FetchResult::Outcome::kFailed: {
      std::string reason = "cannot fetch " + request_.url + ": " + result.error;
      return result.retryable ? UnavailableError(std::move(reason), result.retryAfterSeconds)
                              : RefusedError(std::move(reason));
    }
    default:
      // The sink stopped short of the length without a failure of its own: a cancel wins,
      // otherwise the transfer counts as cut.
      return cancel_.IsCancelled()
                 ? Status(CancelledError())
                 : DataLossError("the transfer of " + request_.url + " was stopped");
  }
}

Status CheckedSink::End(const FetchResult& result) {
  // The sink's failure wins over the fetcher's outcome. A 503 refused in Start carries no delay,
  // so the Retry-After that the fetcher read fills it in.
  if (failure_) {
    Failure failure = *failure_;
    if (failure.code == FailureCode::kUnavailable && failure.retryAfterSeconds < 0) {
      failure.retryAfterSeconds = result.retryAfterSeconds;
    }
    return failure;
  }
  const bool complete = result.outcome == FetchResult::Outcome::kComplete ||
                        (result.outcome == FetchResult::Outcome::kStoppedBySink && atLength_);
  if (!complete) {
    return TransferFailure(result);
  }
  if (!started_) {
    return DataLossError("no answer for " + request_.url);
  }
  // A body shorter than promised is reported as unavailable, since a cut connection may pass on
  // another attempt.
  if (answer_.length && received_ < *answer_.length) {
    return UnavailableError(request_.url + " ended after " + std::to_string(received_) + " of " +
                            std::to_string(*answer_.length) + " bytes");
  }
  return Finish();
}

}  // namespace ch
