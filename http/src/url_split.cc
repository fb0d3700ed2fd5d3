#include "url_split.h"

namespace ch {
namespace {

// Where the host begins in the lower-cased URL: right after a leading "https://", else right after
// the first "http://", else at the first character (a URL without a scheme is an http one).
int HostStart(const Text& lowered) {
  if (TextLeft(lowered, 8) == Text("https://")) {
    return 9;
  }
  const int http = FindText(lowered, "http://");
  return http == -1 ? 1 : http + 7;
}

// The text from `hostStart` up to the next "/", a URL not ending in "/" being given one at its end.
// A "/" counts only at a character boundary: one that is the second byte of a pair ends nothing.
Text HostAndPort(const Text& lowered, int hostStart) {
  const Text ended = TextRight(lowered, 1) == Text("/") ? lowered : ConcatText(lowered, "/");
  const int slash = FindText(ended, "/", hostStart);
  return slash == -1 ? Text() : TextMid(ended, hostStart, slash - hostStart);
}

// An IPv6 literal keeps its colons inside brackets: "[::1]:8080".
bool IsBracketedLiteral(const Text& hostAndPort) {
  return TextLeft(hostAndPort, 1) == Text("[") && FindText(hostAndPort, "]") != -1;
}

int Port(const Text& hostAndPort, bool https) {
  if (IsBracketedLiteral(hostAndPort)) {
    const int close = FindText(hostAndPort, "]");
    const Text afterLiteral = TextMid(hostAndPort, close + 1, TextLength(hostAndPort) - close);
    return TextLeft(afterLiteral, 1) == Text(":")
               ? TextToInt(TextMid(afterLiteral, 2, TextLength(afterLiteral) - 1))
               : (https ? kHttpsPort : kHttpPort);
  }
  const int colon = FindTextReverse(hostAndPort, ":");
  if (colon != -1) {
    return TextToInt(TextMid(hostAndPort, colon + 1, TextLength(hostAndPort) - colon));
  }
  return https ? kHttpsPort : kHttpPort;
}

// The host is looked for where it was taken from rather than from the first character, so that a
// host spelt like a piece of the scheme ("http://t/x") is not found inside the scheme.
Text Path(const Text& url, const Text& host, int hostStart) {
  const int hostAt = TextLength(host) == 0 ? -1 : FindText(url, host, hostStart, true);
  const int slash = FindText(url, "/", hostAt == -1 ? hostStart : hostAt);
  if (slash == -1) {
    return Text("/");
  }
  return TextMid(url, slash, TextLength(url) - slash + 1);
}

}  // namespace

UrlSplit SplitUrl(const Text& url) {
  const Text lowered = LowerText(url);
  const int hostStart = HostStart(lowered);
  UrlSplit split;
  split.https = IsHttpsAddress(url);
  split.hostAndPort = HostAndPort(lowered, hostStart);
  split.host = WithoutPort(split.hostAndPort);
  split.port = Port(split.hostAndPort, split.https);
  split.path = Path(url, split.host, hostStart);
  return split;
}

bool IsHttpsAddress(const Text& url) {
  return LowerText(TextLeft(url, 5)) == Text("https");
}

Text WithoutPort(const Text& host) {
  if (IsBracketedLiteral(host)) {
    return TextLeft(host, FindText(host, "]"));
  }
  const int colon = FindText(host, ":");
  return colon == -1 ? host : TextLeft(host, colon - 1);
}

}  // namespace ch
