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

#include <optional>
#include <string>

#include "text/text.h"

namespace ch {

// Values of PageRequest::method; any other value means GET.
inline constexpr int kMethodGet = 0;
inline constexpr int kMethodPost = 1;
inline constexpr int kMethodHead = 2;

// Limits that the program never changes; tests shorten them and trust a certificate of their own.
struct TransferSettings {
  int connectTimeoutSeconds = 15;
  // The request is abandoned when less than 1 byte arrives in this many seconds.
  int stallSeconds = 30;
  // For tests: a PEM file of the certificates that https servers are verified against, in place
  // of the system's store. Empty: the system's store.
  std::string trustedCertificateFile;
};

// One request: the in parameters, the in-out parameters (changed by RequestPage) and the out
// parameters (set by RequestPage). Every member but `url` may be left at its default.
struct PageRequest {
  // In: the page's address; the scheme may be missing (http). An address that begins with
  // "https" in any letter case is fetched over TLS with the certificate and host verified. The
  // request goes to UrlHost(url) on UrlPort(url) for UrlPath(url) (http/url_parts.h); in the
  // object name, spaces, control bytes and bytes above 0x7E are sent as %xx, and a fragment
  // ("#...") is not sent.
  Text url;
  // In: kMethodGet, kMethodPost or kMethodHead; below 0 or above 2 means GET.
  int method = kMethodGet;
  // In: the body for POST and HEAD when `postBytes` is empty.
  Text postText;
  // In-out: not given (nullopt) means the shared cookie store is used. Given, even empty: the
  // shared store is neither read nor written, only a "Cookie:" line built from this text is sent
  // (none for an empty text), and after the answer the cookies it sets are merged into it
  // (MergeCookies, so spaces are removed).
  std::optional<Text> cookies;
  // Out: the cookies the final response sets, name=value items joined by "; " (without spaces
  // when `cookies` was given); "" when it sets none or when no answer came.
  Text cookiesReturned;
  // In-out: request header lines separated by "\r\n", without a final line break. On return it
  // holds the completed header text that was sent: "Accept: */*", a Referer carrying `url` as
  // written, "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded" and a
  // "Cookie:" line each added when missing (exact-case tests). A "User-Agent:" line replaces
  // the default agent "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)".
  Text extraHeaders;
  // Out: the final response's raw header block, whatever its size: the status line and every
  // header line, each ended by "\r\n", then "\r\n"; every "Set-Cookie" in any letter case is
  // written "Set-Cookie". 5000 spaces when no complete answer came.
  Text responseHeaders;
  // In: true: a redirection is not followed and its own body and headers are returned. A HEAD
  // that carries a body never follows one.
  bool forbidRedirect = false;
  // In-out: the body for POST and HEAD; when empty it is first set to the bytes of `postText`.
  // GET sends no body.
  ByteSet postBytes;
  // In: the proxy's "host:port"; empty means a direct connection. The address goes through it
  // (an https one by a CONNECT tunnel), and so does every redirection, whatever its scheme.
  Text proxy;
  // In: the safety limits.
  TransferSettings settings;
};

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

// The text after the first ":" of `line`, trimmed of spaces; "" when `line` holds no ":".
// "Host: a:b" -> "a:b".
Text HeaderValue(const Text& line);

// Prepares the HTTP layer for the whole process. Call it once at start-up, before any other thread
// exists; calling it again, or not at all (the first request then calls it), is harmless.
void InitializePageAccess();

}  // namespace ch
