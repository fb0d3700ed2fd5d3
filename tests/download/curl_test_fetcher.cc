/*
 * Runs fetch orders with libcurl for the tests: Fetch drives one easy handle to the end on the
 * calling thread, and FetchAll spreads a batch over worker threads that each call Fetch. The
 * header callback keeps only the last answer's header block, so after redirects the head built
 * from it and from curl's info describes the final response. The body callback hands that head to
 * the sink once, before the first body bytes, and stops the transfer when the sink refuses.
 * running_ and mostAtOnce_ are atomics shared by all threads to record the highest number of
 * overlapping transfers.
 */
#include "curl_test_fetcher.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ch {
namespace {

struct EasyRelease {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Per-transfer state shared by the header and body callbacks through their opaque pointer; it
// lives on Fetch's stack for the whole curl_easy_perform call.
struct Transfer {
  CURL* handle = nullptr;
  ByteSink* sink = nullptr;
  bool started = false;
  // Set when the sink refused the head or a write; Fetch checks it before curl's code, so such an
  // abort is reported as kStoppedBySink.
  bool stopped = false;
  std::string headers;  // the last answer's header block
};

// Keeps the header block of the last answer: a status line starts a new one.
size_t KeepHeader(char* data, size_t size, size_t count, void* opaque) {
  auto& transfer = *static_cast<Transfer*>(opaque);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer.headers.clear();
  }
  transfer.headers.append(line);
  return size * count;
}

bool IsChunked(const std::string& headers) {
  std::string lower = headers;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("transfer-encoding: chunked") != std::string::npos;
}

ResponseHead HeadOf(CURL* handle, const std::string& headers) {
  ResponseHead head;
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  head.status = static_cast<int>(status);
  char* url = nullptr;
  curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
  head.finalUrl = url != nullptr ? url : "";
  curl_off_t length = -1;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) {
    head.contentLength = static_cast<uint64_t>(length);
  }
  long version = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_VERSION, &version);
  // A complete body can be told from a cut one only with a Content-Length, HTTP/2 or later
  // framing, or chunked encoding; an HTTP/1 body ended by closing the connection leaves endMarked
  // false.
  head.endMarked = length >= 0 || version >= CURL_HTTP_VERSION_2_0 || IsChunked(headers);
  ReadHeaderValues(headers, head);
  return head;
}

// The head is built lazily, when the first body bytes arrive or, for an empty body, after perform
// returns; the started flag makes sure the sink gets it at most once.
bool StartOnce(Transfer& transfer) {
  if (!transfer.started) {
    transfer.started = true;
    transfer.stopped = !transfer.sink->Start(HeadOf(transfer.handle, transfer.headers));
  }
  return !transfer.stopped;
}

size_t WriteBody(char* data, size_t size, size_t count, void* opaque) {
  auto& transfer = *static_cast<Transfer*>(opaque);
  if (!StartOnce(transfer)) {
    // Returning fewer bytes than given makes curl abort the transfer with a write error.
    return 0;
  }
  if (!transfer.sink->Write(std::string_view(data, size * count))) {
    transfer.stopped = true;
    return 0;
  }
  return size * count;
}

}  // namespace

CurlTestFetcher::CurlTestFetcher() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

FetchResult CurlTestFetcher::Fetch(const FetchOrder& order, ByteSink& sink) {
  const int running = ++running_;
  int most = mostAtOnce_.load();
  // Raise mostAtOnce_ to running unless another thread already stored a larger value;
  // compare_exchange_weak reloads most on failure and may fail spuriously, hence the loop.
  while (running > most && !mostAtOnce_.compare_exchange_weak(most, running)) {
  }
  std::unique_ptr<CURL, EasyRelease> handle(curl_easy_init());
  Transfer transfer;
  transfer.handle = handle.get();
  transfer.sink = &sink;
  curl_easy_setopt(handle.get(), CURLOPT_URL, order.url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_MAXREDIRS, 10L);
  // Only http and https are allowed, both for the first request and for every redirect target.
  curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Several threads run transfers at once, so curl must not use signals for its timeouts.
  curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle.get(), CURLOPT_HEADERFUNCTION, KeepHeader);
  curl_easy_setopt(handle.get(), CURLOPT_HEADERDATA, &transfer);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> extra(nullptr, curl_slist_free_all);
  // If-Range is sent only with a range, since it conditions nothing else.
  if (order.range && !order.ifRange.empty()) {
    extra.reset(curl_slist_append(nullptr, ("If-Range: " + order.ifRange).c_str()));
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, extra.get());
  }
  std::string range;
  if (order.range) {
    // An inclusive byte range: offset 100 with length 50 gives "100-149"; with no length the end
    // is left open as "100-".
    range = std::to_string(order.range->offset) + "-" +
            (order.range->length ? std::to_string(order.range->offset + *order.range->length - 1)
                                 : std::string());
    curl_easy_setopt(handle.get(), CURLOPT_RANGE, range.c_str());
  }
  const CURLcode code = curl_easy_perform(handle.get());
  --running_;
  FetchResult result;
  if (transfer.stopped) {
    result.outcome = FetchResult::Outcome::kStoppedBySink;
  } else if (code != CURLE_OK) {
    result.error = curl_easy_strerror(code);
    // Only connection failures, timeouts, short bodies and receive errors are retryable; any other
    // curl error, such as a malformed URL, is final.
    result.retryable = code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT ||
                       code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR;
  } else if (!StartOnce(transfer)) {  // an empty body: the head still goes to the sink
    result.outcome = FetchResult::Outcome::kStoppedBySink;
  } else {
    result.outcome = FetchResult::Outcome::kComplete;
  }
  return result;
}

void CurlTestFetcher::FetchAll(std::span<const FetchOrder> orders, int parallel,
                               FetchReceiver& receiver) {
  std::atomic<size_t> next{0};
  std::mutex askMutex;
  const auto work = [&] {
    for (;;) {
      size_t index = 0;
      ByteSink* sink = nullptr;
      {
        // One order is handed out at a time, so that ShouldStop governs every start.
        std::lock_guard lock(askMutex);
        index = next++;
        if (index >= orders.size() || receiver.ShouldStop()) {
          return;
        }
        sink = &receiver.SinkFor(index);
      }
      // Fetch and Finished run outside the lock, so transfers overlap up to the thread count and
      // Finished may be called from several threads at once.
      receiver.Finished(index, Fetch(orders[index], *sink));
    }
  };
  std::vector<std::thread> threads;
  // At least one worker runs even when parallel is zero or negative; FetchAll returns only after
  // every worker has run out of orders or seen ShouldStop.
  for (int i = 0; i < std::max(1, parallel); ++i) {
    threads.emplace_back(work);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

}  // namespace ch
