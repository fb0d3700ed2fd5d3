// The record of one page request, with its in, in-out and out parameters, and the limits it runs
// under; http/page_request.h sends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "http/page_outcome.h"
#include "text/text.h"

namespace ch {

// Values of PageRequest::method; any other value means GET.
inline constexpr int kMethodGet = 0;
inline constexpr int kMethodPost = 1;
inline constexpr int kMethodHead = 2;

// Limits that the program never changes for its pages; tests shorten them and trust a certificate
// of their own, and downloads, whose bodies are large, lift the page limits.
struct TransferSettings {
  int connectTimeoutSeconds = 15;
  // The request is abandoned once its speed stays below `lowSpeedBytesPerSecond` for this many
  // seconds in a row. libcurl measures the speed once a second as the average of the last few
  // seconds, so a server that sends a byte now and then is cut off too, not only a silent one.
  int stallSeconds = 30;
  // A page of a few hundred KB arrives in seconds on any working link; slower than 1 KB/s for
  // `stallSeconds` is a server that drips. 1 (or less) means: only a silent server is cut off, once
  // no byte came for `stallSeconds`, counted from the last one.
  int lowSpeedBytesPerSecond = 1024;
  // Who watches the pace. False: libcurl, as above. True: the transfer's own clock, which ends it
  // once nothing came for `stallSeconds` since the last byte, or once `stallSeconds` in a row
  // brought fewer than `lowSpeedBytesPerSecond` bytes a second (unless that is 1 or less). Large
  // bodies take the own clock: libcurl's average would put off the end of a silence that follows
  // a burst by up to five seconds. A `lowSpeedBytesPerSecond` of 1 or less always takes it.
  bool paceByOwnClock = false;
  // Whatever arrives, a request ends after this many seconds in all; 0: no limit.
  int totalSeconds = 120;
  // A body held in memory larger than this ends the request as kTooLarge as soon as the limit is
  // passed; one whose announced length is larger is refused before it is read. 0: no limit.
  std::int64_t maxBodyBytes = std::int64_t{64} * 1024 * 1024;
  // A host (or proxy) that did not resolve or could not be connected to is remembered this many
  // seconds: requests to it meanwhile fail at once with the same reason. 0: not remembered.
  int unreachableMemorySeconds = 60;
  // For tests: a PEM file of the certificates that https servers are verified against, in place
  // of the system's store. Empty: the system's store.
  std::string trustedCertificateFile;
};

// One request: the in parameters, the in-out parameters (changed by RequestPage) and the out
// parameters (set by RequestPage). Every member but `url` may be left at its default.
struct PageRequest {
  // In: the page's address; the scheme may be missing (http). An address that begins with
  // "https" in any letter case is fetched over TLS with the certificate and host verified. The
  // request goes to UrlHost(url) on UrlPort(url) for UrlPath(url) (http/url_parts.h); a host may
  // be an IPv6 literal in brackets ("http://[::1]:8080/x"). In the object name, spaces, control
  // bytes and bytes above 0x7E are sent as %xx, and a fragment ("#...") is not sent.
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
  // written but for its control bytes (sent as %xx), "Accept-Language: zh-cn", "Content-Type:
  // application/x-www-form-urlencoded" and a "Cookie:" line each added when missing (exact-case
  // tests). A "User-Agent:" line replaces the default agent "Mozilla/4.0 (compatible; MSIE 9.0;
  // Windows NT 6.1)".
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
  // Out: why the request gave what it gave; PageFailure::kNone when an answer came with a status
  // below 400.
  PageOutcome outcome;
};

}  // namespace ch
