// The program's one HTTP client: fetching a page with header defaults, cookie collection and
// cookie merging.
//
// Requests run synchronously on the calling thread; any number of threads may request at once.
// Consecutive requests of one thread reuse their connection when the server keeps it open.
// Without a cookie text of the caller's own, requests share one in-memory cookie store with every
// other such request of the process. No request takes a setting from the environment or from a
// file (proxies come from `proxy` only), and nothing is cached.
//
// Safety limits: only http and https, for the address and for every redirection (a redirection
// to any other scheme fails, and so does one from an https address to http); at most 10
// redirections; a connection must be made within 15 s, and a request is abandoned when less than
// 1 byte arrives in 30 s. No content encoding is asked for and none is undone. A request can be
// aborted from another thread (http/cancel_switch.h).
#pragma once

#include "http/page_request_types.h"
#include "text/text.h"

namespace ch {

// Sends the request and returns every byte of the response body in arrival order; the HTTP
// status is not examined, so an error page's body is returned like any other.
// Refused before anything is sent, with every member left as it was and an empty result: an
// address holding a carriage return, a line feed or a NUL byte; a host that is no valid host
// name; a port above 65535 or below 0 (port 0 means the scheme's own, 80 or 443); a `cookies`
// text holding a carriage return or a line feed; a thread whose cancel switch is set.
// A request that fails once sent (no connection, a reset, a time-out, a redirection loop or to a
// forbidden scheme, a certificate that does not verify, an abort from another thread) gives an
// empty result, with `extraHeaders` and `postBytes` completed, `responseHeaders` 5000 spaces,
// `cookiesReturned` "" and a given `cookies` merged with nothing.
ByteSet RequestPage(PageRequest& request);

// GET of `url` with every other member left at its default; the body's bytes before its first
// zero byte, without any character-set conversion. "" when the request fails.
Text FetchPageText(const Text& url);

}  // namespace ch
