#include "transfer.h"

#include <algorithm>
#include <cctype>

#include "body_buffer.h"
#include "shared_cookie_store.h"
#include "thread_transfers.h"
#include "transfer_result.h"
#include "unreachable_hosts.h"

namespace ch {
namespace {

constexpr long kMaxRedirections = 10;
// Large reads keep the calls per body few; curl's own default is 16 KB.
constexpr long kReadBufferBytes = 128 * 1024;

// curl's own low-speed check averages the speed over its last few seconds, so that the bytes that
// came just before a silence would put its end off by up to five seconds; the transfer's own
// clock counts the silence from the last byte instead.
bool WatchesOwnPace(const TransferSettings& settings) {
  return (settings.paceByOwnClock || settings.lowSpeedBytesPerSecond <= 1) &&
         settings.stallSeconds > 0;
}

// A server that drips a byte now and then is never silent for long, but no body comes of it.
bool HasSpeedFloor(const TransferSettings& settings) {
  return settings.lowSpeedBytesPerSecond > 1;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

// True for an HTTP/1 answer whose body ends only where the server closes the connection: no
// Content-Length and no chunks.
bool EndsByClosing(CURL* easy, std::string_view headers, std::int64_t length) {
  long version = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
  if (length >= 0 || version >= CURL_HTTP_VERSION_2_0) {
    return false;
  }
  const std::optional<std::string_view> coding = LastHeaderValue(headers, "Transfer-Encoding");
  return !coding || !ContainsNoCase(*coding, "chunked");
}

bool IsHeadWithBody(const TransferPlan& plan) {
  return plan.method == kMethodHead && !plan.body->View().empty();
}

bool KeepsBodyInMemory(const TransferPlan& plan) {
  return !plan.sink;
}

std::int64_t AnnouncedLength(CURL* easy) {
  curl_off_t length = -1;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length;
}

bool KeepInMemory(Transfer::Reception& reception, std::string_view piece) {
  const std::int64_t limit = reception.plan->settings->maxBodyBytes;
  if (limit > 0 && static_cast<std::int64_t>(reception.body.Size() + piece.size()) > limit) {
    reception.tooLarge = true;
    return false;
  }
  if (reception.body.Size() == 0) {
    PrepareBodyBuffer(reception.body, AnnouncedLength(reception.easy));
  }
  reception.body.Append(piece);
  return true;
}

bool HandToSink(Transfer::Reception& reception, std::string_view piece) {
  if (!reception.responseSeen) {
    reception.responseSeen = true;
    if (reception.plan->onResponse) {
      long status = 0;
      curl_easy_getinfo(reception.easy, CURLINFO_RESPONSE_CODE, &status);
      AnswerHead head;
      head.status = static_cast<int>(status);
      head.length = AnnouncedLength(reception.easy);
      head.headers = reception.headers.Block();
      head.endMarked = !EndsByClosing(reception.easy, head.headers, head.length);
      reception.plan->onResponse(head);
    }
  }
  if (!reception.plan->sink(piece)) {
    reception.sinkRefused = true;
    return false;
  }
  return true;
}

std::size_t ReceiveBody(char* bytes, std::size_t size, std::size_t count, void* context) {
  auto& reception = *static_cast<Transfer::Reception*>(context);
  reception.lastByteAt = std::chrono::steady_clock::now();
  if (!reception.bodyStarted) {
    // The floor applies from the first byte: the wait for the answer is the silence check's.
    reception.bodyStarted = true;
    reception.windowStart = reception.lastByteAt;
  }
  reception.windowBytes += size * count;
  const std::string_view piece(bytes, size * count);
  const bool taken = KeepsBodyInMemory(*reception.plan) ? KeepInMemory(reception, piece)
                                                        : HandToSink(reception, piece);
  return taken ? piece.size() : 0;  // 0 ends the transfer
}

std::size_t ReceiveHeaderLine(char* bytes, std::size_t size, std::size_t count, void* context) {
  auto& reception = *static_cast<Transfer::Reception*>(context);
  reception.lastByteAt = std::chrono::steady_clock::now();
  reception.headers.AddLine(std::string_view(bytes, size * count));
  if (reception.endAfterHeaders && reception.headers.FinalBlockComplete()) {
    reception.endedAfterHeaders = true;
    return 0;  // ends the transfer
  }
  return size * count;
}

// libcurl calls it about once a second, and whenever bytes move.
int EndIfTooSlow(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& reception = *static_cast<Transfer::Reception*>(context);
  const TransferSettings& settings = *reception.plan->settings;
  const auto stall = std::chrono::seconds(settings.stallSeconds);
  const auto now = std::chrono::steady_clock::now();
  if (now - reception.lastByteAt >= stall) {
    reception.silent = true;
    return 1;  // ends the transfer
  }
  if (HasSpeedFloor(settings) && reception.bodyStarted && now - reception.windowStart >= stall) {
    const auto floor = static_cast<std::uint64_t>(settings.lowSpeedBytesPerSecond) *
                       static_cast<std::uint64_t>(settings.stallSeconds);
    if (reception.windowBytes < floor) {
      reception.slow = true;
      return 1;
    }
    reception.windowStart = now;
    reception.windowBytes = 0;
  }
  return 0;
}

void SetSafetyLimits(CURL* easy, const TransferPlan& plan) {
  const TransferSettings& settings = *plan.settings;
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // An https page never continues over plain http.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, plan.https ? "https" : "http,https");
  const bool follow = plan.followRedirects && !IsHeadWithBody(plan);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirections);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long{settings.connectTimeoutSeconds});
  if (!WatchesOwnPace(settings)) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, long{settings.lowSpeedBytesPerSecond});
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long{settings.stallSeconds});
  }
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, long{settings.totalSeconds});
  if (KeepsBodyInMemory(plan) && plan.method != kMethodHead && settings.maxBodyBytes > 0) {
    // A body announced larger than the limit is refused before it is read.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{settings.maxBodyBytes});
  }
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  // An aborted request must not wait for a name lookup still running.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
}

void SetConnection(CURL* easy, const TransferPlan& plan) {
  curl_easy_setopt(easy, CURLOPT_CURLU, plan.target);
  if (plan.allowHttp2) {
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Wait for a connection that may multiplex rather than open one more.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  }
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!plan.settings->trustedCertificateFile.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, plan.settings->trustedCertificateFile.c_str());
  }
  // The proxy comes from the caller alone: an empty text keeps curl from taking one from the
  // environment. For an https address the proxy serves every scheme, for any other address it
  // serves http only ("http=" form); either way the address itself goes through it (https by a
  // CONNECT tunnel), and here so do its redirections.
  curl_easy_setopt(easy, CURLOPT_PROXY, plan.proxy.ToStdString().c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

void SetRequest(CURL* easy, const TransferPlan& plan) {
  curl_easy_setopt(easy, CURLOPT_USERAGENT, plan.agent.ToStdString().c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, plan.headers);
  if (plan.sharedCookies) {
    curl_easy_setopt(easy, CURLOPT_SHARE, SharedCookieStore());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  }
  const std::string_view body = plan.body->View();
  if (plan.method == kMethodPost || IsHeadWithBody(plan)) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  }
  if (IsHeadWithBody(plan)) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "HEAD");
  } else if (plan.method == kMethodHead) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  }
  if (!plan.range.empty()) {
    curl_easy_setopt(easy, CURLOPT_RANGE, plan.range.c_str());
  }
  if (!KeepsBodyInMemory(plan) && plan.stopAtErrorStatus) {
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  }
}

void SetReception(CURL* easy, Transfer::Reception& reception) {
  if (WatchesOwnPace(*reception.plan->settings)) {
    reception.lastByteAt = std::chrono::steady_clock::now();
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, EndIfTooSlow);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &reception);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBufferBytes);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ReceiveBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reception);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReceiveHeaderLine);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reception);
}

}  // namespace

Transfer::Transfer(TransferPlan plan) : plan_(std::move(plan)), easy_(curl_easy_init()) {
  if (easy_ == nullptr) {
    return;
  }
  reception_.easy = easy_.get();
  reception_.plan = &plan_;
  reception_.endAfterHeaders = IsHeadWithBody(plan_);
  SetSafetyLimits(easy_.get(), plan_);
  SetConnection(easy_.get(), plan_);
  SetRequest(easy_.get(), plan_);
  SetReception(easy_.get(), reception_);
  curl_easy_setopt(easy_.get(), CURLOPT_ERRORBUFFER, errorBuffer_);
}

TransferOutcome Transfer::Finish(CURLcode result) {
  TransferOutcome outcome;
  const bool endedByUs = result == CURLE_WRITE_ERROR && reception_.endedAfterHeaders;
  outcome.outcome = ResultOutcome(
      easy_.get(), endedByUs ? CURLE_OK : result, errorBuffer_,
      {reception_.tooLarge, reception_.sinkRefused, reception_.silent, reception_.slow});
  if (reception_.silent) {
    outcome.outcome.detail =
        "nothing came for " + std::to_string(plan_.settings->stallSeconds) + " s";
  } else if (reception_.slow) {
    outcome.outcome.detail =
        "slower than " + std::to_string(plan_.settings->lowSpeedBytesPerSecond) +
        " bytes a second for " + std::to_string(plan_.settings->stallSeconds) + " s";
  }
  if (MeansUnreachable(outcome.outcome.failure)) {
    // The place that failed, which after a redirection is not the first address's.
    RememberUnreachable(ConnectionKey(outcome.outcome.finalUrl, plan_.proxy.ToStdString()),
                        outcome.outcome, plan_.settings->unreachableMemorySeconds);
  }
  outcome.headerBlock = reception_.headers.TakeBlock();
  if (result != CURLE_OK && !endedByUs) {
    return outcome;
  }
  outcome.completed = true;
  outcome.body = std::move(reception_.body);
  return outcome;
}

TransferOutcome PerformTransfer(const TransferPlan& plan) {
  Transfer transfer(plan);
  if (transfer.Easy() == nullptr) {
    TransferOutcome outcome;
    outcome.outcome.failure = PageFailure::kConnectionFailed;
    outcome.outcome.detail = "out of memory";
    return outcome;
  }
  return transfer.Finish(RunTransfer(transfer.Easy()));
}

}  // namespace ch
