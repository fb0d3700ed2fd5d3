#include "http/url_parts.h"

namespace ch {

namespace {

// Where UrlHost takes the host from: right after a leading "https://", else right after the first
// "http://", else at the first character.
int HostStart(const Text& url) {
  const Text lowered = LowerText(url);
  if (TextLeft(lowered, 8) == Text("https://")) {
    return 9;
  }
  const int http = FindText(lowered, "http://");
  return http == -1 ? 1 : http + 7;
}

}  // namespace

int UrlPort(const Text& url) {
  const Text host = UrlHost(url, false, true);
  const int colon = FindTextReverse(host, ":");
  if (colon != -1) {
    return TextToInt(TextMid(host, colon + 1, TextLength(host) - colon));
  }
  return LowerText(TextLeft(url, 5)) == Text("https") ? 443 : 80;
}

// The host is looked for where UrlHost took it from rather than from the first character, so that
// a host spelt like a piece of the scheme ("http://t/x") is not found inside the scheme.
Text UrlPath(const Text& url) {
  const Text host = UrlHost(url);
  const int hostStart = HostStart(url);
  const int hostAt = TextLength(host) == 0 ? -1 : FindText(url, host, hostStart, true);
  const int slash = FindText(url, "/", hostAt == -1 ? hostStart : hostAt);
  if (slash == -1) {
    return Text("/");
  }
  return TextMid(url, slash, TextLength(url) - slash + 1);
}

}  // namespace ch
