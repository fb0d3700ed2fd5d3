// The program's one HTTP client: fetching a page with header defaults, cookie collection and
// cookie merging.
//
// Requests run synchronously on the calling thread; any number of threads may request at once.
// Consecutive requests of one thread reuse their connection when the server keeps it open.
// Without a cookie text of the caller's own, requests share one in-memory cookie store with every
// other such request of the process. No request takes a setting from the environment or from a
// file (proxies come from `proxy` only), and nothing is cached.
//
// Safety limits (TransferSettings): only http and https, for the address and for every
// redirection (a redirection to any other scheme fails, and so does one from an https address to
// http); at most 10 redirections; a connection must be made within 15 s; a request is abandoned
// once it runs slower than 1 KB/s for 30 s in a row, and ends after 120 s in all; a body over
// 64 MB is not taken; a host that could not be reached is not tried again for 60 s. No content
// encoding is asked for and none is undone. A request can be aborted from another thread
// (http/cancel_switch.h). `PageRequest::outcome` says why a request gave what it gave.
#pragma once

#include "http/page_request_types.h"
#include "text/text.h"

namespace ch {

// Sends the request and returns every byte of the response body in arrival order; the HTTP
// status is not examined, so an error page's body is returned like any other.
// Refused before anything is sent, with every member but `outcome` left as it was and an empty
// result: an address holding a carriage return, a line feed or a NUL byte; a host that is no
// valid host name; an address whose host part holds user information ("user@host", which
// browsers and this layer would read differently); a port above 65535 or below 0 (port 0 means
// the scheme's own, 80 or 443); a `cookies` text holding a carriage return or a line feed; a
// thread whose cancel switch is set; a host remembered as unreachable.
// A request that fails once sent (no connection, a reset, a time-out, a redirection loop or to a
// forbidden scheme, a certificate that does not verify, a body over the size limit, an abort from
// another thread) gives an empty result, with `extraHeaders` and `postBytes` completed,
// `responseHeaders` 5000 spaces, `cookiesReturned` "" and a given `cookies` merged with nothing.
ByteSet RequestPage(PageRequest& request);

// GET of `url` with every other member left at its default; the body's bytes before its first
// zero byte, without any character-set conversion. "" when the request fails.
Text FetchPageText(const Text& url);

// What FetchPage may change of the defaults.
struct FetchOptions {
  // The proxy's "host:port"; empty: a direct connection.
  Text proxy;
  TransferSettings settings;
};

// A page as FetchPageText gives it, with the reason it gave that.
struct FetchedPage {
  Text text;
  PageOutcome outcome;
};

// FetchPageText(url), sent through `options`' proxy under its settings, and the outcome: the same
// request and the same text, an error page's included.
FetchedPage FetchPage(const Text& url, const FetchOptions& options = {});

}  // namespace ch
