// One transfer over libcurl with the program's safety limits: an easy handle set up from a plan,
// and what its end means.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "curl_handles.h"
#include "http/page_outcome.h"
#include "http/page_request_types.h"
#include "response_headers.h"

namespace ch {

// The head of the answer whose body a sink is about to get.
struct AnswerHead {
  int status = 0;
  std::int64_t length = -1;  // the announced length of the body; -1 when unknown
  // The final answer's header block.
  std::string_view headers;
  // The body's framing marks its end (a length, chunks, or HTTP/2's own), so a body that a
  // closed connection cuts short ends the transfer as a failure. False: the server ends the body
  // by closing the connection, which is also what a cut looks like.
  bool endMarked = true;
};

struct TransferPlan {
  CURLU* target = nullptr;
  bool https = false;
  int method = kMethodGet;
  // The body for POST and HEAD; GET sends none.
  const ByteSet* body = nullptr;
  // True: the shared cookie store supplies and keeps the cookies.
  bool sharedCookies = true;
  bool followRedirects = true;
  Text agent;
  curl_slist* headers = nullptr;
  Text proxy;
  const TransferSettings* settings = nullptr;
  // "first-last" or "first-" for a part of the body; empty: all of it.
  std::string range;
  // Null: the body is kept in memory, within settings->maxBodyBytes. Else each piece of the body
  // goes here as it arrives; false ends the transfer as kWriteFailed.
  std::function<bool(std::string_view)> sink;
  // With a sink: called once, before the first piece, with what the answer's head says.
  std::function<void(const AnswerHead& head)> onResponse;
  // With a sink: an answer of 400 or above ends the transfer before its body.
  bool stopAtErrorStatus = true;
  // Lets the server multiplex transfers over one HTTP/2 connection where it offers it.
  bool allowHttp2 = false;
};

struct TransferOutcome {
  // An answer came and was read to its end (whatever its status).
  bool completed = false;
  ByteSet body;
  // The final response's raw header block.
  std::string headerBlock;
  PageOutcome outcome;
};

// One set-up transfer. Not movable: libcurl keeps pointers into it while it runs.
class Transfer {
 public:
  explicit Transfer(TransferPlan plan);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Null when libcurl could not make a handle.
  CURL* Easy() const { return easy_.get(); }
  // What the transfer's end with `result` means; remembers an unreachable host.
  TransferOutcome Finish(CURLcode result);

  struct Reception {
    CURL* easy = nullptr;
    const TransferPlan* plan = nullptr;
    ByteSet body;
    HeaderBlockCollector headers;
    bool responseSeen = false;
    bool tooLarge = false;
    bool sinkRefused = false;
    // When the transfer's own clock watches the pace: when the last byte came, and the bytes
    // since the start of the current window of `stallSeconds`.
    std::chrono::steady_clock::time_point lastByteAt;
    bool bodyStarted = false;
    std::chrono::steady_clock::time_point windowStart;
    std::uint64_t windowBytes = 0;
    bool silent = false;  // nothing came for the stall time
    bool slow = false;    // a window of the stall time brought less than the low-speed floor
    // A HEAD that carries a body goes out as curl's POST under the HEAD verb; curl would then
    // wait for a body that a HEAD answer never has, so the transfer ends with the answer's
    // headers.
    bool endAfterHeaders = false;
    bool endedAfterHeaders = false;
  };

 private:
  TransferPlan plan_;
  EasyHandle easy_;
  Reception reception_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};

// Runs the transfer on the calling thread; `completed` is false, and the body empty, when it
// failed or was aborted at any point.
TransferOutcome PerformTransfer(const TransferPlan& plan);

}  // namespace ch
