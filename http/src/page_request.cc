#include "http/page_request.h"

#include "http/cookies.h"
#include "http/page_access.h"
#include "request_headers.h"
#include "request_target.h"
#include "response_headers.h"
#include "thread_cancel_state.h"
#include "transfer.h"
#include "unreachable_hosts.h"
#include "url_split.h"

namespace ch {
namespace {

// What the header block reads when no answer came.
constexpr int kUnansweredHeaderBlank = 5000;

int MethodToUse(int method) {
  return method < kMethodGet || method > kMethodHead ? 0 : method;
}

TransferPlan PlanTransfer(const PageRequest& request, CURLU* target, Text agent,
                          const HeaderList& headers) {
  TransferPlan plan;
  plan.target = target;
  plan.https = IsHttpsAddress(request.url);
  plan.method = MethodToUse(request.method);
  plan.body = &request.postBytes;
  plan.sharedCookies = !request.cookies.has_value();
  plan.followRedirects = !request.forbidRedirect;
  plan.agent = std::move(agent);
  plan.headers = headers.Get();
  plan.proxy = request.proxy;
  plan.settings = &request.settings;
  return plan;
}

void TakeResponseHeaders(PageRequest& request, const TransferOutcome& outcome) {
  request.responseHeaders = outcome.completed ? WriteSetCookieUniformly(Text(outcome.headerBlock))
                                              : BlankText(kUnansweredHeaderBlank);
  request.cookiesReturned = CollectCookies(request.responseHeaders);
  if (request.cookies.has_value()) {
    MergeCookies(*request.cookies, request.cookiesReturned);
  }
}

// A cookie text goes out inside one header line, so a line break in it would begin a header line
// of its own. Such a text can come from a server: a bare carriage return in a Set-Cookie value is
// merged into the caller's cookies like any other byte.
bool HoldsLineBreak(const std::optional<Text>& cookies) {
  return cookies.has_value() && cookies->View().find_first_of("\r\n") != std::string_view::npos;
}

PageOutcome Refused(PageFailure failure, std::string detail) {
  PageOutcome outcome;
  outcome.failure = failure;
  outcome.detail = std::move(detail);
  return outcome;
}

// Why the request must not be sent, or nullopt when it may be.
std::optional<PageOutcome> ReasonNotToSend(const PageRequest& request, CURLU* target,
                                           const std::string& refusal) {
  if (target == nullptr) {
    return Refused(PageFailure::kRefusedAddress, refusal);
  }
  if (HoldsLineBreak(request.cookies)) {
    return Refused(PageFailure::kRefusedAddress, "a line break in the cookie text");
  }
  if (ThisThreadIsCancelled()) {
    return Refused(PageFailure::kAborted, "");
  }
  if (request.settings.unreachableMemorySeconds > 0) {
    return RecentlyUnreachable(ConnectionKey(target, request.proxy.ToStdString()));
  }
  return std::nullopt;
}

}  // namespace

ByteSet RequestPage(PageRequest& request) {
  InitializePageAccess();
  std::string refusal;
  UrlHandle target = MakeRequestUrl(request.url, &refusal);
  if (std::optional<PageOutcome> reason = ReasonNotToSend(request, target.get(), refusal)) {
    request.outcome = std::move(*reason);
    return ByteSet();
  }
  // The agent comes from the caller's own lines, before the defaults are added.
  Text agent = ChooseAgent(request.extraHeaders);
  CompleteHeaders(request.extraHeaders, request.url, request.cookies);
  if (MethodToUse(request.method) != kMethodGet && BytesLength(request.postBytes) == 0) {
    request.postBytes = TextToBytes(request.postText);
  }
  const HeaderList headers = MakeHeaderList(request.extraHeaders);
  TransferOutcome outcome =
      PerformTransfer(PlanTransfer(request, target.get(), std::move(agent), headers));
  TakeResponseHeaders(request, outcome);
  request.outcome = std::move(outcome.outcome);
  if (BytesLength(outcome.body) == 0) {
    return ByteSet();
  }
  return std::move(outcome.body);
}

Text FetchPageText(const Text& url) {
  return FetchPage(url).text;
}

FetchedPage FetchPage(const Text& url, const FetchOptions& options) {
  PageRequest request;
  request.url = url;
  request.proxy = options.proxy;
  request.settings = options.settings;
  FetchedPage page;
  // The body becomes the text in place: a page may be tens of MB.
  page.text = BytesToText(RequestPage(request));
  page.outcome = std::move(request.outcome);
  return page;
}

}  // namespace ch
