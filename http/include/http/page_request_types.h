// The record of one page request, with its in, in-out and out parameters, and the limits it runs
// under; http/page_request.h sends it.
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

}  // namespace ch
