/*
 * Runs many page transfers at once on one libcurl multi handle, driven from the calling thread and
 * handing back one result per call to Next. Add queues orders. Each turn of Next checks the
 * thread's cancel state, starts due orders up to maxInFlight, returns any result that failed at
 * start, then runs curl_multi_perform, collects one finished transfer, or else waits in
 * curl_multi_poll. Each running transfer sits in a map keyed by its easy handle and owns the URL,
 * header list and Transfer that libcurl points into. If the engine itself fails, every running and
 * queued order becomes a failure result.
 */
#include "http/transfer_batch.h"

#include <algorithm>
#include <deque>
#include <map>

#include "cancel_state.h"
#include "http/page_access.h"
#include "request_headers.h"
#include "request_target.h"
#include "retry_after.h"
#include "thread_cancel_state.h"
#include "transfer.h"
#include "unreachable_hosts.h"
#include "url_split.h"

namespace ch {
namespace {

using Clock = std::chrono::steady_clock;

// How long one poll may wait when nothing is due earlier; a cancel wakes it sooner.
constexpr auto kLongestPoll = std::chrono::milliseconds(1000);

// The caller's id travels with the order so that its result can be matched to it.
struct Queued {
  std::uint64_t id;
  BatchOrder order;
};

// What one running transfer needs to stay alive while libcurl works on it.
struct Running {
  std::uint64_t id = 0;
  BatchOrder order;
  UrlHandle target;
  HeaderList headers;
  // The plan's body points here and it stays empty.
  ByteSet noBody;
  // Held by pointer because Transfer cannot be moved; Running itself sits behind a unique_ptr in
  // the map, so the addresses given to the plan stay put.
  std::unique_ptr<Transfer> transfer;
};

// A header value as one line: a line break in it would start a header of its own.
std::string OneLine(std::string value) {
  // The NUL goes too: "a\r\nX: y" becomes "aX: y".
  std::erase_if(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  return value;
}

// A result for a transfer that never ran: only id and outcome are set, and the other fields keep
// their defaults.
BatchResult Failed(std::uint64_t id, PageOutcome outcome) {
  BatchResult result;
  result.id = id;
  result.outcome = std::move(outcome);
  return result;
}

}  // namespace

// Orders move from queued to running, or straight to ready when they cannot start, and leave as a
// result from ready or from TakeFinished.
struct TransferBatch::State {
  int maxInFlight = 1;
  FetchOptions options;
  bool allowHttp2 = false;
  // Null if curl_multi_init fails; Next then treats it as CURLM_BAD_HANDLE.
  MultiHandle multi{curl_multi_init()};
  std::shared_ptr<CancelState> cancel = ThisThreadCancelState();
  std::deque<Queued> queued;
  // Keyed by easy handle, which is what curl_multi_info_read reports for a finished transfer.
  std::map<CURL*, std::unique_ptr<Running>> running;
  // Results of transfers that could not start (a refused address), handed back first.
  std::deque<BatchResult> ready;

  void StartDue();
  std::optional<BatchResult> Start(Queued& next);
  std::optional<BatchResult> TakeFinished();
  void AbortAll();
  void FailAllRunning(CURLMcode code);
  int PollMilliseconds() const;
};

// Takes the order out of `next`. It either hands the transfer to the multi handle and returns
// nothing, or returns the failure that keeps it from starting: an address MakeRequestUrl refuses,
// a key remembered as unreachable, or a handle that cannot be made or added.
std::optional<BatchResult> TransferBatch::State::Start(Queued& next) {
  auto run = std::make_unique<Running>();
  run->id = next.id;
  run->order = std::move(next.order);
  std::string refusal;
  run->target = MakeRequestUrl(run->order.url, &refusal);
  if (run->target == nullptr) {
    return Failed(run->id, {PageFailure::kRefusedAddress, 0, refusal, ""});
  }
  // At 0 seconds no lookup is made; otherwise a recently failed host fails again at once with its
  // remembered outcome.
  if (options.settings.unreachableMemorySeconds > 0) {
    if (auto known =
            RecentlyUnreachable(ConnectionKey(run->target.get(), options.proxy.ToStdString()))) {
      return Failed(run->id, *known);
    }
  }
  Text headerText;
  // An order without a referer passes its own URL in its place.
  const Text& referer = run->order.referer.IsEmpty() ? run->order.url : run->order.referer;
  CompleteHeaders(headerText, referer, std::nullopt);
  // If-Range only goes with a range, since it only decides whether the range is honoured.
  if (!run->order.ifRange.empty() && !run->order.range.empty()) {
    headerText = Text(headerText.ToStdString() + "\r\nIf-Range: " + OneLine(run->order.ifRange));
  }
  run->headers = MakeHeaderList(headerText);
  TransferPlan plan;
  plan.target = run->target.get();
  plan.https = IsHttpsAddress(run->order.url);
  plan.body = &run->noBody;
  plan.agent = ChooseAgent(Text());
  plan.headers = run->headers.Get();
  plan.proxy = options.proxy;
  plan.settings = &options.settings;
  plan.range = run->order.range;
  plan.stopAtErrorStatus = run->order.stopAtErrorStatus;
  plan.allowHttp2 = allowHttp2;
  if (run->order.sink) {
    plan.sink = run->order.sink;
    // Captures the Running, not the Transfer: the Transfer is built from this plan afterwards and
    // is reached through run only when the head arrives, by which time run->transfer is set.
    plan.onResponse = [easyOf = run.get(),
                       onResponse = run->order.onResponse](const AnswerHead& answer) {
      if (onResponse) {
        const char* finalUrl = nullptr;
        curl_easy_getinfo(easyOf->transfer->Easy(), CURLINFO_EFFECTIVE_URL, &finalUrl);
        // A null effective URL is passed on as an empty string.
        onResponse({answer.status, answer.length, finalUrl ? finalUrl : "", answer.headers,
                    answer.endMarked});
      }
    };
  }
  run->transfer = std::make_unique<Transfer>(std::move(plan));
  CURL* easy = run->transfer->Easy();
  // run, with its Transfer, is destroyed on return, since it never reached the map.
  if (easy == nullptr || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
    return Failed(run->id, {PageFailure::kConnectionFailed, 0, "out of memory", ""});
  }
  // From here the map owns it; TakeFinished finds it again by this handle.
  running.emplace(easy, std::move(run));
  return std::nullopt;
}

// A refused order takes no slot, so the walk goes on. Example: maxInFlight 2, one running, queue
// [A due later, B due, C due]: A is skipped, B starts, and the walk stops before C.
void TransferBatch::State::StartDue() {
  const Clock::time_point now = Clock::now();
  for (auto it = queued.begin();
       it != queued.end() && static_cast<int>(running.size()) < maxInFlight;) {
    if (it->order.notBefore > now) {
      ++it;
      continue;
    }
    Queued next = std::move(*it);
    it = queued.erase(it);
    if (std::optional<BatchResult> refused = Start(next)) {
      ready.push_back(std::move(*refused));
    }
  }
}

// Returns at most one finished transfer per call; further messages stay in libcurl's queue for the
// next call.
std::optional<BatchResult> TransferBatch::State::TakeFinished() {
  int messagesLeft = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &messagesLeft)) {
    if (message->msg != CURLMSG_DONE) {
      continue;
    }
    const auto found = running.find(message->easy_handle);
    if (found == running.end()) {
      continue;
    }
    const CURLcode code = message->data.result;
    // The handle leaves the multi before Finish, and run lives until this function returns, so
    // Finish can still read from it.
    std::unique_ptr<Running> run = std::move(found->second);
    running.erase(found);
    curl_multi_remove_handle(multi.get(), run->transfer->Easy());
    TransferOutcome outcome = run->transfer->Finish(code);
    BatchResult result;
    result.id = run->id;
    result.outcome = std::move(outcome.outcome);
    result.body = std::move(outcome.body);
    // Retry-After is read from the raw block before that block is moved into the result.
    result.retryAfterSeconds = RetryAfterSeconds(outcome.headerBlock);
    result.headers = std::move(outcome.headerBlock);
    return result;
  }
  return std::nullopt;
}

// Drops everything without results: handles are removed from the multi before their Running
// entries are destroyed.
void TransferBatch::State::AbortAll() {
  for (auto& [easy, run] : running) {
    curl_multi_remove_handle(multi.get(), easy);
  }
  running.clear();
  queued.clear();
  ready.clear();
}

// The engine cannot go on with the transfers it holds: each ends as a failure that says so,
// rather than vanishing as a cancel would.
void TransferBatch::State::FailAllRunning(CURLMcode code) {
  for (auto& [easy, run] : running) {
    // multi can be null here, since Next reports a null handle as CURLM_BAD_HANDLE.
    if (multi != nullptr) {
      curl_multi_remove_handle(multi.get(), easy);
    }
    ready.push_back(Failed(
        run->id, {PageFailure::kConnectionFailed, 0,
                  std::string("the transfer engine failed: ") + curl_multi_strerror(code), ""}));
  }
  running.clear();
  // Nothing queued can run on a broken engine either.
  for (Queued& next : queued) {
    ready.push_back(Failed(
        next.id, {PageFailure::kConnectionFailed, 0,
                  std::string("the transfer engine failed: ") + curl_multi_strerror(code), ""}));
  }
  queued.clear();
}

// With a free slot, the wait is cut to the nearest notBefore, never below zero; with every slot
// busy a queued order cannot start anyway. Rounding up turns a 0.3 ms wait into 1 ms instead of 0.
int TransferBatch::State::PollMilliseconds() const {
  Clock::duration wait = kLongestPoll;
  if (static_cast<int>(running.size()) < maxInFlight) {
    const Clock::time_point now = Clock::now();
    for (const Queued& next : queued) {
      wait = std::min(wait, std::max(Clock::duration::zero(), next.order.notBefore - now));
    }
  }
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

TransferBatch::TransferBatch(int maxInFlight, FetchOptions options, bool allowHttp2)
    : state_(std::make_unique<State>()) {
  InitializePageAccess();
  // Below 1 becomes 1, so at least one transfer can run.
  state_->maxInFlight = std::max(1, maxInFlight);
  state_->options = std::move(options);
  state_->allowHttp2 = allowHttp2;
  if (state_->multi && state_->cancel) {
    state_->cancel->Bind(state_->multi.get());
  }
}

TransferBatch::~TransferBatch() {
  // Pending orders are dropped without results.
  state_->AbortAll();
  if (state_->multi && state_->cancel) {
    state_->cancel->Unbind(state_->multi.get());
  }
}

void TransferBatch::SetMaxInFlight(int maxInFlight) {
  // Takes effect at the next StartDue; transfers already running over a lowered limit go on.
  state_->maxInFlight = std::max(1, maxInFlight);
}

void TransferBatch::Add(std::uint64_t id, BatchOrder order) {
  state_->queued.push_back({id, std::move(order)});
}

std::size_t TransferBatch::Pending() const {
  // Counts the results still to come, including those that failed at start.
  return state_->queued.size() + state_->running.size() + state_->ready.size();
}

// Returns nothing when the batch is empty or cancelled, and a cancel drops everything pending.
// Ready results come before finished ones.
std::optional<BatchResult> TransferBatch::Next() {
  State& state = *state_;
  for (;;) {
    if (state.cancel != nullptr && state.cancel->cancelled.load()) {
      state.AbortAll();
      return std::nullopt;
    }
    state.StartDue();
    if (!state.ready.empty()) {
      BatchResult result = std::move(state.ready.front());
      state.ready.pop_front();
      return result;
    }
    if (state.running.empty() && state.queued.empty()) {
      return std::nullopt;
    }
    int stillRunning = 0;
    const CURLMcode performed = state.multi == nullptr
                                    ? CURLM_BAD_HANDLE
                                    : curl_multi_perform(state.multi.get(), &stillRunning);
    if (performed != CURLM_OK) {
      state.FailAllRunning(performed);
      // The failures now in ready are handed out on the next turn.
      continue;
    }
    if (std::optional<BatchResult> finished = state.TakeFinished()) {
      return finished;
    }
    // Waits for socket activity or the next due order.
    curl_multi_poll(state.multi.get(), nullptr, 0, state.PollMilliseconds(), nullptr);
  }
}

}  // namespace ch
