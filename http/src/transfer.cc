#include "transfer.h"

#include "body_buffer.h"
#include "response_headers.h"
#include "shared_cookie_store.h"
#include "thread_transfers.h"

namespace ch {
namespace {

constexpr long kMaxRedirections = 10;
constexpr long kLowSpeedBytes = 1;
// Large reads keep the calls per body few; curl's own default is 16 KB.
constexpr long kReadBufferBytes = 128 * 1024;

struct Reception {
  CURL* easy = nullptr;
  ByteSet body;
  HeaderBlockCollector headers;
  // A HEAD that carries a body goes out as curl's POST under the HEAD verb; curl would then wait
  // for a body that a HEAD answer never has, so the transfer ends with the answer's headers.
  bool endAfterHeaders = false;
  bool endedAfterHeaders = false;
};

bool IsHeadWithBody(const TransferPlan& plan) {
  return plan.method == kMethodHead && !plan.body->View().empty();
}

std::size_t ReceiveBody(char* bytes, std::size_t size, std::size_t count, void* context) {
  auto* reception = static_cast<Reception*>(context);
  if (reception->body.Size() == 0) {
    curl_off_t length = -1;
    curl_easy_getinfo(reception->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    PrepareBodyBuffer(reception->body, length);
  }
  reception->body.Append(std::string_view(bytes, size * count));
  return size * count;
}

std::size_t ReceiveHeaderLine(char* bytes, std::size_t size, std::size_t count, void* context) {
  auto* reception = static_cast<Reception*>(context);
  reception->headers.AddLine(std::string_view(bytes, size * count));
  if (reception->endAfterHeaders && reception->headers.FinalBlockComplete()) {
    reception->endedAfterHeaders = true;
    return 0;  // ends the transfer
  }
  return size * count;
}

void SetSafetyLimits(CURL* easy, const TransferPlan& plan) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // An https page never continues over plain http.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, plan.https ? "https" : "http,https");
  const bool follow = plan.followRedirects && !IsHeadWithBody(plan);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirections);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long{plan.settings->connectTimeoutSeconds});
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long{plan.settings->stallSeconds});
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  // An aborted request must not wait for a name lookup still running.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
}

void SetConnection(CURL* easy, const TransferPlan& plan) {
  curl_easy_setopt(easy, CURLOPT_CURLU, plan.target);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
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
}

void SetReception(CURL* easy, Reception& reception) {
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBufferBytes);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ReceiveBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reception);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReceiveHeaderLine);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reception);
}

}  // namespace

TransferOutcome PerformTransfer(const TransferPlan& plan) {
  EasyHandle easy(curl_easy_init());
  if (easy == nullptr) {
    return {};
  }
  Reception reception;
  reception.easy = easy.get();
  reception.endAfterHeaders = IsHeadWithBody(plan);
  SetSafetyLimits(easy.get(), plan);
  SetConnection(easy.get(), plan);
  SetRequest(easy.get(), plan);
  SetReception(easy.get(), reception);
  const CURLcode result = RunTransfer(easy.get());
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && reception.endedAfterHeaders)) {
    return {};
  }
  return {true, std::move(reception.body), reception.headers.TakeBlock()};
}

}  // namespace ch
