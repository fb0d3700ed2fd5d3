#include "http/url_parts.h"
#include "text/text_array.h"
#include "url_split.h"

namespace ch {

namespace {

// The last two labels; a port attached to the last one comes along.
Text LastTwoLabels(const Text& host) {
  const TextArray labels = SplitText(host, Text("."));
  const int n = labels.Size();
  if (n < 2) {
    return host;
  }
  return ConcatText(labels.At(n - 1), ".", labels.At(n));
}

Text FirstFormHost(const Text& url, bool domainOnly) {
  const Text host = SplitUrl(url).hostAndPort;
  return domainOnly ? LastTwoLabels(host) : host;
}

// The characters after position `dot`; all of `s` when there is no such dot.
Text AfterDot(const Text& s, int dot) {
  return dot == -1 ? s : TextMid(s, dot + 1, TextLength(s) - dot);
}

Text SecondFormHost(const Text& lowered, int levels, bool domainOnly) {
  Text s = ReplaceText(lowered, "http://", Text(), std::nullopt, std::nullopt, true);
  s = ReplaceText(s, "https://", Text(), std::nullopt, std::nullopt, true);
  const int slash = FindText(s, "/");
  if (slash != -1) {
    s = TextLeft(s, slash - 1);
  }
  // Once no dot is left every later search finds none either, so the loop may stop there.
  int p = TextLength(s);
  for (int i = 0; i < levels && p != -1; ++i) {
    p = FindTextReverse(s, ".", p);
  }
  const int q = FindTextReverse(s, ".", p);
  if (domainOnly || q == -1) {
    return AfterDot(s, q);
  }
  return AfterDot(s, FindTextReverse(s, ".", q));
}

}  // namespace

Text UrlHost(const Text& url, bool domainOnly, bool keepPort, std::optional<int> levels) {
  const Text host =
      levels ? SecondFormHost(LowerText(url), *levels, domainOnly) : FirstFormHost(url, domainOnly);
  return keepPort ? host : WithoutPort(host);
}

}  // namespace ch
