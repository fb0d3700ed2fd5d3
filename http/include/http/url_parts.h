// Splitting a URL into the host, port and object name that a connection and a request take, and
// cutting the text between two markers.
//
// A URL is a Text; only "http://" and "https://" are recognised as schemes, in any letter case,
// and a URL without a scheme means http. The host part is everything between the scheme and the
// first "/" after it; a "?" or "#" does not end it. None of these routines fails: every input
// gives some text or number.
#pragma once

#include <optional>

#include "text/text.h"

namespace ch {

// The host, lower-cased.
// First form (`levels` omitted): the text between the scheme and the next "/", where a URL
// without "http://" anywhere in it is read as "http://" + url. With `domainOnly` the host keeps
// its last two labels (a port attached to the last label comes along).
// Second form (`levels` given): every "http://" and "https://" removed, cut before the first "/";
// the host keeps its last levels + 2 labels, or levels + 1 with `domainOnly`, or all of them when
// it has fewer; levels <= 0 counts as 0.
// Without `keepPort`, a ":" and everything after it are dropped.
// Examples: http://a.b.c:8080/x/y?z -> a.b.c (keepPort: a.b.c:8080, domainOnly: b.c);
// http://a.b.c?q=1 -> a.b.c?q=1; q.a.b/?r=http://c.d/x -> c.d; "" -> "".
Text UrlHost(const Text& url, bool domainOnly = false, bool keepPort = false,
             std::optional<int> levels = std::nullopt);

// The number after the last ":" of UrlHost(url, keepPort) read by TextToInt (0 when it has no
// digits); without a ":", 443 when url begins with "https" in any case and 80 otherwise.
int UrlPort(const Text& url);

// The object name: url, as written, from the first "/" that follows the host (query and fragment
// included); "/" when there is none. The host is looked for where UrlHost took it from (after a
// leading "https://", else after the first "http://", else from the first character), so a host
// spelt like a piece of the scheme ("http://t/x") still gets its own path ("/x"), and so does a
// host that also occurs earlier in the URL. An empty host: the first "/" from that same place.
Text UrlPath(const Text& url);

// Written in a marker of TextBetweenQuoted, stands for one double quote: "#引号" in GBK.
inline constexpr char kQuotePlaceholder[] = "#\xd2\xfd\xba\xc5";

// The text between the first `leftMarker` at or after `start` (below 1: from the first character)
// and the next `rightMarker` after it; "" when either is missing or they touch. In both markers
// every "#引号" stands for one double quote. `ignoreCase` folds ASCII A-Z only.
Text TextBetweenQuoted(const Text& source, const Text& leftMarker, const Text& rightMarker,
                       int start = 0, bool ignoreCase = false);

}  // namespace ch
