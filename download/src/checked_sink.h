// The one place where an answer is checked against its request before a byte of it is kept, and
// where a transfer's end is judged. Every sink of the download is one: the lesson's first body,
// a .part's resume, a segment, a key or a playlist. Each keeps only what differs: where the
// bytes go.
//
// What is refused, with the reason: a status other than 2xx (5xx and 429 as unavailable, worth
// another attempt); a content encoding that was not asked for; a 206 whose Content-Range is
// missing, malformed, or does not start where the request did, or whose length disagrees with
// its Content-Length or with the length asked for; a 200 to a ranged request, unless the caller
// welcomes the whole file; a body larger than the sink's bound. A body longer than its answer
// said is cut at that length; one shorter is a cut transfer (unavailable). A 416 whose
// "bytes */total" says that the file ends exactly where the range starts is an empty answer:
// nothing more to fetch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "download/download_cancel.h"
#include "download/result.h"
#include "download/segment_fetcher.h"
#include "progress_tracker.h"

namespace ch {

// What a transfer asks for.
struct Request {
  std::string url;  // named in messages
  std::optional<FetchOrder::Range> range;
  // A 200 to a ranged request is the whole file from its start; true: the sink takes it (a
  // resume then starts over), false: it is refused (a segment's byte range).
  bool wholeWelcome = false;
  // More body than this is refused; `boundWhy` follows the message ("for one segment", ...).
  uint64_t mostBytes = UINT64_MAX;
  std::string boundWhy;
};

// The answer as accepted.
struct Accepted {
  int status = 0;
  std::string finalUrl;
  uint64_t offset = 0;             // where the body starts in the whole file
  std::optional<uint64_t> length;  // the body's length, when the answer says it
  std::optional<uint64_t> total;   // the whole file's size, when the answer says it
  bool endMarked = true;           // see ResponseHead::endMarked
  // A strong ETag, else Last-Modified; "" when the answer has neither.
  std::string validator;
  bool nothingMore = false;  // a 416 saying the file ends where the range starts
};

class CheckedSink : public ByteSink {
 public:
  CheckedSink(Request request, const DownloadCancel& cancel, ProgressTracker* tracker)
      : request_(std::move(request)), cancel_(cancel), tracker_(tracker) {}

  bool Start(const ResponseHead& head) final;
  bool Write(std::string_view bytes) final;
  // How the transfer ended: the fetcher's failure, the sink's own, a body shorter than its
  // answer promised, or else what Finish says.
  Status End(const FetchResult& result);

  const Request& Asked() const { return request_; }
  const Accepted& Answer() const { return answer_; }
  bool Started() const { return started_; }
  uint64_t Received() const { return received_; }

 protected:
  // The answer is accepted: get ready for its body.
  virtual Status Open(const Accepted& answer) = 0;
  virtual Status Take(std::string_view bytes) = 0;
  // Every byte that the answer promised came.
  virtual Status Finish() = 0;

 private:
  Result<Accepted> Check(const ResponseHead& head) const;
  Result<Accepted> CheckPartial(const ResponseHead& head, Accepted accepted) const;
  Result<Accepted> CheckNothingMore(const ResponseHead& head) const;
  Status TransferFailure(const FetchResult& result) const;
  Failure TooLarge() const;
  bool Stop(Failure failure);

  Request request_;
  const DownloadCancel& cancel_;
  ProgressTracker* tracker_;
  Accepted answer_;
  bool started_ = false;
  bool atLength_ = false;  // the body reached its length and the rest was cut off
  uint64_t received_ = 0;
  std::optional<Failure> failure_;
};

// "HTTP 404 for <url>": unavailable for 429 and 5xx, else refused.
Failure StatusFailure(int status, const std::string& url, int retryAfterSeconds = -1);

}  // namespace ch
