/*
 * Implements SegmentFetcher over one TransferBatch: FetchAll keeps at most `parallel` orders in
 * flight, hands each order's response head and bytes to the sink the receiver gives for it, and
 * reports each end through the receiver's Finished as complete, stopped by the sink or failed,
 * with whether a retry may help. Fetch runs one order through the same path with a receiver that
 * keeps its single result. Each running order's state lives in a map keyed by the order's index,
 * which is also its transfer id in the batch.
 */
#include "download/http_fetcher.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

#include "http/transfer_batch.h"

namespace ch {
namespace {

constexpr int kTooManyRequests = 429;

// Retryable statuses: 429 and every 5xx; any other status the sink refused is final.
bool IsPassingStatus(int status) {
  return status == kTooManyRequests || (status >= 500 && status <= 599);
}

// Only connect failures and timed-out or broken transfers are retryable; every other failure is
// reported without a retry.
bool IsPassingFailure(PageFailure failure) {
  return failure == PageFailure::kCannotConnect || failure == PageFailure::kConnectTimedOut ||
         failure == PageFailure::kTimedOut || failure == PageFailure::kConnectionFailed;
}

// An address that names a scheme other than http or https ("ftp://h/x", "file:/x"). The request
// layer reads an address without a scheme as an http one, and would read "ftp://h/x" so too, as
// host "ftp"; a port ("localhost:8080/x") is no scheme.
bool NamesOtherScheme(std::string_view url) {
  // A scheme needs a colon after at least one leading letter, so "x" and ":x" name none.
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url[0]))) {
    return false;
  }
  const std::string_view scheme = url.substr(0, colon);
  const bool schemeCharacters = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
  const bool portFollows =
      colon + 1 < url.size() && std::isdigit(static_cast<unsigned char>(url[colon + 1]));
  if (!schemeCharacters || portFollows) {
    return false;
  }
  return strncasecmp(url.data(), "http:", 5) != 0 && strncasecmp(url.data(), "https:", 6) != 0;
}

std::string RangeText(const std::optional<FetchOrder::Range>& range) {
  if (!range) {
    return "";
  }
  // An inclusive byte range: offset 100 with length 50 becomes "100-149"; without a length, "100-"
  // asks for everything from the offset on.
  std::string text = std::to_string(range->offset) + "-";
  if (range->length) {
    text += std::to_string(range->offset + *range->length - 1);
  }
  return text;
}

TransferSettings DownloadTransferSettings(const HttpFetcherSettings& settings) {
  TransferSettings transfer;
  transfer.connectTimeoutSeconds = settings.connectTimeoutSeconds;
  // Videos are large and links slow: only silence ends a transfer, and nothing bounds its length.
  transfer.stallSeconds = settings.stallSeconds;
  transfer.lowSpeedBytesPerSecond = 1;
  transfer.totalSeconds = 0;
  transfer.maxBodyBytes = 0;
  // A retry must really try again.
  transfer.unreachableMemorySeconds = 0;
  transfer.trustedCertificateFile = settings.trustedCertificateFile;
  return transfer;
}

// One order of a FetchAll call while its transfer runs.
struct Running {
  std::size_t index = 0;
  ByteSink* sink = nullptr;
  // Together with `started`, tells a sink that refused the head (seen, not started) from an answer
  // whose head never came through the callback (not seen).
  bool headSeen = false;
  bool started = false;  // the sink took the answer's head
};

FetchResult Refused(int status, int retryAfterSeconds) {
  // Stopped by the sink with no message; retryable only for a 429 or 5xx status, and the server's
  // retry delay is passed on.
  FetchResult result{FetchResult::Outcome::kStoppedBySink, ""};
  result.retryable = IsPassingStatus(status);
  result.retryAfterSeconds = retryAfterSeconds;
  return result;
}

class HttpFetcher : public SegmentFetcher {
 public:
  HttpFetcher(const HttpFetcherSettings& settings, const DownloadCancel& cancel) {
    // The batch keeps the switch it was made under, whatever the thread is bound to later.
    const ScopedCancelBinding binding(cancel.Switch());
    FetchOptions options;
    options.proxy = Text(settings.proxy);
    options.settings = DownloadTransferSettings(settings);
    // FetchAll sets the batch's in-flight limit anew for each call.
    batch_ = std::make_unique<TransferBatch>(1, std::move(options), /*allowHttp2=*/true);
  }

  FetchResult Fetch(const FetchOrder& order, ByteSink& sink) override;
  void FetchAll(std::span<const FetchOrder> orders, int parallel, FetchReceiver& receiver) override;

 private:
  void Send(const FetchOrder& order, Running& running);
  static FetchResult Judge(const FetchOrder& order, Running& running, const BatchResult& result);

  std::unique_ptr<TransferBatch> batch_;
};

void HttpFetcher::Send(const FetchOrder& order, Running& running) {
  BatchOrder batchOrder(Text(order.url));
  batchOrder.referer = Text(order.referer);
  batchOrder.range = RangeText(order.range);
  // The sink judges every status itself.
  batchOrder.stopAtErrorStatus = false;
  // Both callbacks hold `running` by reference, so its entry must stay in place until the batch
  // reports the transfer ended; std::map keeps elements in place while others are added or erased.
  batchOrder.onResponse = [&running](int status, std::int64_t length, const std::string& finalUrl) {
    ResponseHead head{status, finalUrl, std::nullopt};
    // A negative length leaves contentLength unset.
    if (length >= 0) {
      head.contentLength = static_cast<uint64_t>(length);
    }
    running.headSeen = true;
    running.started = running.sink->Start(head);
  };
  batchOrder.sink = [&running](std::string_view bytes) {
    // Bytes reach the sink only after it accepted the head.
    return running.started && running.sink->Write(bytes);
  };
  batch_->Add(running.index, std::move(batchOrder));
}

FetchResult HttpFetcher::Judge(const FetchOrder& order, Running& running,
                               const BatchResult& result) {
  const PageOutcome& outcome = result.outcome;
  // An HTTP status failure still counts as answered, because stopAtErrorStatus is off and the sink
  // has judged the status.
  const bool answered = outcome.Ok() || outcome.failure == PageFailure::kHttpStatus;
  // A sink that refused the head, or a failed write, ends as stopped by the sink rather than as a
  // network failure.
  if ((running.headSeen && !running.started) || outcome.failure == PageFailure::kWriteFailed) {
    return Refused(outcome.httpStatus, result.retryAfterSeconds);
  }
  if (answered && !running.headSeen) {
    // An answer without a body: the sink still judges its head.
    if (!running.sink->Start({outcome.httpStatus, outcome.finalUrl, uint64_t{0}})) {
      return Refused(outcome.httpStatus, result.retryAfterSeconds);
    }
  }
  if (answered) {
    return {FetchResult::Outcome::kComplete, ""};
  }
  FetchResult failed{FetchResult::Outcome::kFailed, DescribeOutcome(outcome) + " for " + order.url};
  failed.retryable = IsPassingFailure(outcome.failure);
  return failed;
}

void HttpFetcher::FetchAll(std::span<const FetchOrder> orders, int parallel,
                           FetchReceiver& receiver) {
  // Zero or a negative count is raised to one, so an order can always run.
  parallel = std::max(1, parallel);
  batch_->SetMaxInFlight(parallel);
  std::map<std::uint64_t, Running> running;
  std::size_t next = 0;
  bool starting = true;
  for (;;) {
    // Fills free slots in order; once the receiver asks to stop, no new order starts, but those
    // already running are still awaited to their end.
    while (starting && next < orders.size() && static_cast<int>(running.size()) < parallel) {
      if (receiver.ShouldStop()) {
        starting = false;
        break;
      }
      const size_t index = next++;
      // A refused address still has its sink asked for before Finished, as a started order does;
      // it takes no slot, and the loop goes on to the next order.
      if (NamesOtherScheme(orders[index].url)) {
        receiver.SinkFor(index);
        receiver.Finished(index, {FetchResult::Outcome::kFailed,
                                  "address refused: only http and https are fetched"});
        continue;
      }
      Running& started = running[index];
      started.index = index;
      started.sink = &receiver.SinkFor(index);
      Send(orders[index], started);
    }
    if (running.empty()) {
      return;
    }
    std::optional<BatchResult> result = batch_->Next();
    if (!result) {  // cancelled: every transfer was aborted
      // Each order still running is reported failed as cancelled; orders never started get no
      // Finished call.
      for (auto& [id, each] : running) {
        receiver.Finished(each.index, {FetchResult::Outcome::kFailed, "cancelled"});
      }
      return;
    }
    // The transfer id is the order's index, as passed to Add in Send.
    Running& ended = running.at(result->id);
    receiver.Finished(ended.index, Judge(orders[ended.index], ended, *result));
    // Erasing the entry frees a slot for the next order at the top of the loop.
    running.erase(result->id);
  }
}

// Collects the one result of a Fetch.
class SingleReceiver : public FetchReceiver {
 public:
  explicit SingleReceiver(ByteSink& sink) : sink_(sink) {}
  // Never asks to stop, so its one order is always tried and always reaches Finished.
  bool ShouldStop() override { return false; }
  ByteSink& SinkFor(size_t) override { return sink_; }
  void Finished(size_t, const FetchResult& result) override { result_ = result; }
  FetchResult Result() const { return result_; }

 private:
  ByteSink& sink_;
  FetchResult result_;
};

FetchResult HttpFetcher::Fetch(const FetchOrder& order, ByteSink& sink) {
  SingleReceiver receiver(sink);
  FetchAll(std::span<const FetchOrder>(&order, 1), 1, receiver);
  return receiver.Result();
}

}  // namespace

std::unique_ptr<SegmentFetcher> MakeHttpFetcher(const HttpFetcherSettings& settings,
                                                const DownloadCancel& cancel) {
  return std::make_unique<HttpFetcher>(settings, cancel);
}

}  // namespace ch
