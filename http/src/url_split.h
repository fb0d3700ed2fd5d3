// The pieces of a URL that a request goes to, found in one pass: UrlHost, UrlPort and UrlPath
// (http/url_parts.h) read them from here, and so does the request's own target.
#pragma once

#include "text/text.h"

namespace ch {

// The schemes' own ports.
inline constexpr int kHttpPort = 80;
inline constexpr int kHttpsPort = 443;

struct UrlSplit {
  // The address begins with "https" in any letter case: it is fetched over TLS, on 443 by default.
  bool https = false;
  // Lower-cased, from the scheme to the next "/", port included: UrlHost(url, false, true).
  Text hostAndPort;
  // hostAndPort before its first ":", or up to the "]" that closes an IPv6 literal that begins it
  // ("[::1]"): UrlHost(url).
  Text host;
  // UrlPort(url): the number after the last ":" of hostAndPort (after the "]" of an IPv6 literal),
  // else the scheme's own.
  int port = 0;
  // UrlPath(url): the object name as written, "/" when there is none.
  Text path;
};

UrlSplit SplitUrl(const Text& url);

// True when the first 5 characters of `url`, lower-cased, are "https".
bool IsHttpsAddress(const Text& url);

// `host` before its first ":" (an IPv6 literal in brackets kept whole); all of it without one.
Text WithoutPort(const Text& host);

}  // namespace ch
