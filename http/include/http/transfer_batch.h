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

struct BatchOrder {
  BatchOrder() = default;
  BatchOrder(Text address) : url(std::move(address)) {}  // NOLINT: an order is its address first

  Text url;
  // The Referer; empty: the address itself, as FetchPage sends it.
  Text referer;
  // A part of the body: "first-last" or "first-" in bytes; empty: all of it.
  std::string range;
  // Null: the body is kept in memory, within the settings' page size limit, and handed back.
  // Else each piece goes here as it arrives (false ends the transfer as kWriteFailed).
  std::function<bool(std::string_view)> sink;
  // With a sink: an answer of 400 or above ends the transfer before its body.
  bool stopAtErrorStatus = true;
  // With a sink: called once before its first piece with the answer's status, its announced
  // length (-1 when unknown) and its address after redirections.
  std::function<void(int status, std::int64_t length, const std::string& finalUrl)> onResponse;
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
  // dropped.
  std::optional<BatchResult> Next();
  // Transfers queued or running.
  std::size_t Pending() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ch
