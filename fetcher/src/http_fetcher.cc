#include "fetcher/http_fetcher.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

#include "http/cancel_switch.h"
#include "http/transfer_batch.h"
#include "response_head_from_batch.h"

namespace ch {
namespace {

bool IsPassingFailure(PageFailure failure) {
  return failure == PageFailure::kCannotConnect || failure == PageFailure::kConnectTimedOut ||
         failure == PageFailure::kTimedOut || failure == PageFailure::kConnectionFailed;
}

// An address that names a scheme other than http or https ("ftp://h/x", "file:/x"). The request
// layer reads an address without a scheme as an http one, and would read "ftp://h/x" so too, as
// host "ftp"; a port ("localhost:8080/x") is no scheme.
bool NamesOtherScheme(std::string_view url) {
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
  std::string text = std::to_string(range->offset) + "-";
  if (range->length) {
    text += std::to_string(range->offset + *range->length - 1);
  }
  return text;
}

FetchOptions DownloadOptions(const HttpFetcherSettings& settings) {
  FetchOptions options;
  options.proxy = Text(settings.proxy);
  TransferSettings& transfer = options.settings;
  transfer.connectTimeoutSeconds = settings.connectTimeoutSeconds;
  // Videos are large and links slow: no bound on the time or the length, but a transfer that
  // goes silent, or drips, is given up.
  transfer.stallSeconds = settings.stallSeconds;
  transfer.lowSpeedBytesPerSecond = 1024;
  transfer.paceByOwnClock = true;
  transfer.totalSeconds = 0;
  transfer.maxBodyBytes = 0;
  // A retry must really try again.
  transfer.unreachableMemorySeconds = 0;
  transfer.trustedCertificateFile = settings.trustedCertificateFile;
  return options;
}

// One order of a FetchAll call while its transfer runs.
struct RunningOrder {
  size_t index = 0;
  ByteSink* sink = nullptr;
  bool headSeen = false;
  bool accepted = false;  // the sink took the answer's head
};

FetchResult Result(FetchResult::Outcome outcome, std::string error = "") {
  FetchResult result;
  result.outcome = outcome;
  result.error = std::move(error);
  return result;
}

// What the end of a transfer means to the download.
FetchResult Judge(RunningOrder& running, const BatchResult& ended) {
  const PageOutcome& outcome = ended.outcome;
  const bool answered = outcome.Ok() || outcome.failure == PageFailure::kHttpStatus;
  FetchResult result;
  if (outcome.failure == PageFailure::kAborted) {
    result = Result(FetchResult::Outcome::kCancelled);
  } else if ((running.headSeen && !running.accepted) ||
             outcome.failure == PageFailure::kWriteFailed) {
    result = Result(FetchResult::Outcome::kStoppedBySink);
  } else if (answered && !running.headSeen && !running.sink->Start(HeadOfBodiless(ended))) {
    result = Result(FetchResult::Outcome::kStoppedBySink);  // the sink still judges its head
  } else if (answered) {
    result = Result(FetchResult::Outcome::kComplete);
  } else {
    result = Result(FetchResult::Outcome::kFailed, DescribeOutcome(outcome));
    result.retryable = IsPassingFailure(outcome.failure);
  }
  result.retryAfterSeconds = ended.retryAfterSeconds;
  return result;
}

class HttpFetcher : public SegmentFetcher {
 public:
  HttpFetcher(const HttpFetcherSettings& settings, const DownloadCancel& cancel) {
    // The batch keeps the switch it was made under, whatever the thread is bound to later.
    const ScopedCancelBinding binding(switch_);
    batch_ = std::make_unique<TransferBatch>(1, DownloadOptions(settings), /*allowHttp2=*/true);
    onCancel_ = cancel.OnCancel([aborts = switch_]() mutable { aborts.Cancel(); });
  }

  FetchResult Fetch(const FetchOrder& order, ByteSink& sink) override;
  void FetchAll(std::span<const FetchOrder> orders, int parallel, FetchReceiver& receiver) override;

 private:
  void Send(const FetchOrder& order, RunningOrder& running);
  // Starts orders until `parallel` run; false once the receiver wants no more.
  bool StartOrders(std::span<const FetchOrder> orders, size_t& next, int parallel,
                   std::map<uint64_t, RunningOrder>& running, FetchReceiver& receiver);

  CancelSwitch switch_;
  std::unique_ptr<TransferBatch> batch_;
  DownloadCancel::Subscription onCancel_;
};

void HttpFetcher::Send(const FetchOrder& order, RunningOrder& running) {
  BatchOrder batchOrder(Text(order.url));
  batchOrder.referer = Text(order.referer);
  batchOrder.range = RangeText(order.range);
  batchOrder.ifRange = order.ifRange;
  batchOrder.stopAtErrorStatus = false;  // the sink judges every status itself
  batchOrder.onResponse = [&running](const BatchAnswerHead& answer) {
    running.headSeen = true;
    running.accepted = running.sink->Start(HeadOf(answer));
  };
  batchOrder.sink = [&running](std::string_view bytes) {
    return running.accepted && running.sink->Write(bytes);
  };
  batch_->Add(running.index, std::move(batchOrder));
}

bool HttpFetcher::StartOrders(std::span<const FetchOrder> orders, size_t& next, int parallel,
                              std::map<uint64_t, RunningOrder>& running, FetchReceiver& receiver) {
  while (next < orders.size() && static_cast<int>(running.size()) < parallel) {
    if (receiver.ShouldStop()) {
      return false;
    }
    const size_t index = next++;
    ByteSink& sink = receiver.SinkFor(index);
    if (NamesOtherScheme(orders[index].url)) {
      receiver.Finished(index, Result(FetchResult::Outcome::kFailed,
                                      "address refused: only http and https are fetched"));
      continue;
    }
    RunningOrder& started = running[index];
    started.index = index;
    started.sink = &sink;
    Send(orders[index], started);
  }
  return true;
}

void HttpFetcher::FetchAll(std::span<const FetchOrder> orders, int parallel,
                           FetchReceiver& receiver) {
  parallel = std::max(1, parallel);
  batch_->SetMaxInFlight(parallel);
  std::map<uint64_t, RunningOrder> running;
  size_t next = 0;
  bool starting = true;
  for (;;) {
    starting = starting && StartOrders(orders, next, parallel, running, receiver);
    if (running.empty()) {
      return;
    }
    const std::optional<BatchResult> ended = batch_->Next();
    if (!ended) {
      // The batch drops its transfers only when its switch is set.
      for (const auto& [id, each] : running) {
        receiver.Finished(each.index, Result(FetchResult::Outcome::kCancelled));
      }
      return;
    }
    const auto found = running.find(ended->id);
    if (found == running.end()) {
      continue;
    }
    receiver.Finished(found->second.index, Judge(found->second, *ended));
    running.erase(found);
  }
}

// Collects the one result of a Fetch.
class SingleReceiver : public FetchReceiver {
 public:
  explicit SingleReceiver(ByteSink& sink) : sink_(sink) {}
  bool ShouldStop() override { return false; }
  ByteSink& SinkFor(size_t) override { return sink_; }
  void Finished(size_t, const FetchResult& result) override { result_ = result; }
  FetchResult Ended() const { return result_; }

 private:
  ByteSink& sink_;
  FetchResult result_;
};

FetchResult HttpFetcher::Fetch(const FetchOrder& order, ByteSink& sink) {
  SingleReceiver receiver(sink);
  FetchAll(std::span<const FetchOrder>(&order, 1), 1, receiver);
  return receiver.Ended();
}

}  // namespace

std::unique_ptr<SegmentFetcher> MakeHttpFetcher(const HttpFetcherSettings& settings,
                                                const DownloadCancel& cancel) {
  return std::make_unique<HttpFetcher>(settings, cancel);
}

}  // namespace ch
