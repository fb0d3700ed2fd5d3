#include "http/url_parts.h"

namespace ch {

namespace {

// Callers cannot easily write a double quote inside a marker, so they write the placeholder.
Text WithQuotes(const Text& marker) {
  return ReplaceText(marker, kQuotePlaceholder, Text("\""), std::nullopt, std::nullopt, true);
}

}  // namespace

Text TextBetweenQuoted(const Text& source, const Text& leftMarker, const Text& rightMarker,
                       int start, bool ignoreCase) {
  const Text left = WithQuotes(leftMarker);
  const Text right = WithQuotes(rightMarker);
  const int leftAt = FindText(source, left, start, ignoreCase);
  const int cutStart = leftAt == -1 ? 1 : leftAt + TextLength(left);
  const int rightAt = FindText(source, right, cutStart, ignoreCase);
  if (leftAt == -1 || rightAt == -1) {
    return Text();
  }
  return TextMid(source, cutStart, rightAt - cutStart);
}

}  // namespace ch
