#include "http/page_request.h"

#include "http/cookies.h"
#include "http/page_access.h"
#include "request_headers.h"
#include "request_target.h"
#include "response_headers.h"
#include "thread_cancel_state.h"
#include "transfer.h"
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

}  // namespace

ByteSet RequestPage(PageRequest& request) {
  InitializePageAccess();
  UrlHandle target = MakeRequestUrl(request.url);
  if (target == nullptr || HoldsLineBreak(request.cookies) || ThisThreadIsCancelled()) {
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
  if (BytesLength(outcome.body) == 0) {
    return ByteSet();
  }
  return std::move(outcome.body);
}

Text FetchPageText(const Text& url) {
  PageRequest request;
  request.url = url;
  return BytesToText(RequestPage(request));
}

}  // namespace ch
