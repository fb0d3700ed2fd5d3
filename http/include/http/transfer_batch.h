// Many GET transfers at once on the calling thread, over kept-alive connections.
//
// Each transfer is a GET with the page request's header defaults, safety limits and shared
// cookie store (http/page_request.h), so a lesson page fetched here is the same request as
// FetchPage makes. The batch starts at most `maxInFlight` transfers at a time, in the order they
// were added (a transfer may be held back until a given time, for a pause before a retry), and
// hands each result back as its transfer ends, in any order. Its connections live as long as the
// batch. A cancel switch bound to the calling thread (http/cancel_switch.h) aborts every transfer
// at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/page_outcome.h"
#include "http/page_request.h"

namespace ch {

// The head of an answer whose body is about to go to a sink.
struct BatchAnswerHead {
  int status = 0;
  std::int64_t length = -1;  // the announced length of the body; -1 when unknown
  std::string finalUrl;      // the address after redirections
  // The final answer's header block, valid during the call.
  std::string_view headers;
  // The body's framing marks its end (a length, chunks, or HTTP/2's own), so that a body cut
  // short by a closed connection ends as a failure. False: the server ends the body by closing
  // the connection, which is what a cut looks like too.
  bool endMarked = true;
};

struct BatchOrder {
  BatchOrder() = default;
  BatchOrder(Text address) : url(std::move(address)) {}  // NOLINT: an order is its address first

  Text url;
  // The Referer; empty: the address itself, as FetchPage sends it.
  Text referer;
  // A part of the body: "first-last" or "first-" in bytes; empty: all of it.
  std::string range;
  // With a range: sent as "If-Range:", so that a server whose file changed sends all of the new
  // one instead of a part of it. Empty: none.
  std::string ifRange;
  // Null: the body is kept in memory, within the settings' page size limit, and handed back.
  // Else each piece goes here as it arrives (false ends the transfer as kWriteFailed).
  std::function<bool(std::string_view)> sink;
  // With a sink: an answer of 400 or above ends the transfer before its body.
  bool stopAtErrorStatus = true;
  // With a sink: called once before its first piece with the answer's head.
  std::function<void(const BatchAnswerHead& head)> onResponse;
  // Not started before this time.
  std::chrono::steady_clock::time_point notBefore{};
};

struct BatchResult {
  std::uint64_t id = 0;
  PageOutcome outcome;
  // The body of an order without a sink, as FetchPage would give it before conversion.
  ByteSet body;
  // The seconds a Retry-After header of the final answer asks to wait; -1 without one.
  int retryAfterSeconds = -1;
  // The final answer's header block; empty when no answer came.
  std::string headers;
};

class TransferBatch {
 public:
  // `allowHttp2` lets transfers to one server share an HTTP/2 connection where it offers one.
  TransferBatch(int maxInFlight, FetchOptions options, bool allowHttp2 = false);
  ~TransferBatch();
  TransferBatch(const TransferBatch&) = delete;
  TransferBatch& operator=(const TransferBatch&) = delete;

  // From now on at most `maxInFlight` transfers run at once.
  void SetMaxInFlight(int maxInFlight);
  // Queues a transfer; `id` comes back with its result.
  void Add(std::uint64_t id, BatchOrder order);
  // Runs the transfers until one ends and gives its result. nullopt when none is queued or
  // running, or once the thread's cancel switch is set: every transfer is then aborted and
  // dropped. Should libcurl's engine itself fail, every running transfer ends with a
  // kConnectionFailed result that says so.
  std::optional<BatchResult> Next();
  // Transfers queued or running.
  std::size_t Pending() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ch
