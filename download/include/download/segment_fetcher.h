// The seam between the download subsystem and the network: the lesson downloader says what to
// fetch and where the bytes go; a fetcher moves them. The program's fetcher is the HTTP engine,
// which runs many transfers at once; the tests use a plain one.
//
// What every fetcher does: GET of http and https addresses only, redirections followed (the
// sink sees the final response only), a Range header when the order has a range (with If-Range
// when it has a validator), no content encoding asked for or undone. The answer is not judged by
// the fetcher: the sink sees its head in Start() and refuses what it does not want.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ch {

struct FetchOrder {
  std::string url;
  // With a range, "Range: bytes=offset-(offset+length-1)", or "bytes=offset-" when `length` is
  // absent. No range: the whole body.
  struct Range {
    uint64_t offset = 0;
    std::optional<uint64_t> length;
  };
  std::optional<Range> range;
  // With a range: sent as If-Range (an ETag or a Last-Modified date), so that a server whose
  // file changed answers with all of the new one. Empty: none.
  std::string ifRange;
  // Sent as the Referer (course sites check it): the lesson page's address. Empty: the address
  // itself.
  std::string referer;
};

// The final response's head, given to the sink before any body byte.
struct ResponseHead {
  int status = 0;
  std::string finalUrl;                   // the address after redirections
  std::optional<uint64_t> contentLength;  // of this response's body, when the server says it
  // The body's framing marks its end (a length, chunks, or HTTP/2's own), so that a body cut
  // short fails its transfer. False: the server ends the body by closing the connection, which
  // a cut looks like too.
  bool endMarked = true;
  // Header values as sent, "" when absent.
  std::string contentRange;
  std::string contentEncoding;
  std::string etag;
  std::string lastModified;
};

// Sets the header values of `head` from the final answer's header block ("Name: value" lines
// ended by "\r\n"; names in any letter case; the last of a repeated header counts).
void ReadHeaderValues(std::string_view headerBlock, ResponseHead& head);

// Where one transfer's bytes go. Returning false from either call ends the transfer at once.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Start(const ResponseHead& head) = 0;
  virtual bool Write(std::string_view bytes) = 0;
};

struct FetchResult {
  enum class Outcome {
    kComplete,       // the whole body went to the sink
    kStoppedBySink,  // the sink returned false
    kFailed,         // the transfer failed: no connection, a reset, a time-out, ...
    kCancelled,      // the download's cancel aborted it
  };
  Outcome outcome = Outcome::kFailed;
  std::string error;  // kFailed: what went wrong, for a person to read
  // kFailed: the failure may pass if the order is tried again later (a connection failure or a
  // time-out).
  bool retryable = false;
  // The seconds the answer's Retry-After asked to wait; -1 without one.
  int retryAfterSeconds = -1;
};

// Receives the transfers of one FetchAll call.
class FetchReceiver {
 public:
  virtual ~FetchReceiver() = default;
  // Asked before order `index` starts; true means start no more orders.
  virtual bool ShouldStop() = 0;
  // The sink of order `index`, asked once, just before its transfer starts.
  virtual ByteSink& SinkFor(size_t index) = 0;
  // Order `index` ended; its sink is no longer used.
  virtual void Finished(size_t index, const FetchResult& result) = 0;
};

class SegmentFetcher {
 public:
  virtual ~SegmentFetcher() = default;

  // One transfer on the calling thread.
  virtual FetchResult Fetch(const FetchOrder& order, ByteSink& sink) = 0;

  // The orders, at most `parallel` transfers at a time, in any order; returns when every order
  // that started has finished. Calls for one order (SinkFor, the sink's calls, Finished) come in
  // that order and never at once, but calls for different orders may come from several threads
  // at the same time.
  virtual void FetchAll(std::span<const FetchOrder> orders, int parallel,
                        FetchReceiver& receiver) = 0;
};

}  // namespace ch
