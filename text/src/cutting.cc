/*
 * Cuts texts by byte counts and 1-based byte positions, so a cut can split a two-byte character;
 * empty results become the absent text.
 */
#include <algorithm>

#include "results.h"
#include "text/text.h"

namespace ch {

int TextLength(const Text& text) {
  return detail::ClampToInt(text.Size());
}

Text TextLeft(const Text& text, int n) {
  if (n <= 0) {
    return Text();
  }
  return detail::TextOrAbsent(text.View().substr(0, static_cast<std::size_t>(n)));
}

Text TextRight(const Text& text, int n) {
  if (n <= 0) {
    return Text();
  }
  const std::string_view bytes = text.View();
  // min keeps the subtraction below from wrapping: n = 9 on "abc" gives "abc".
  const std::size_t count = std::min(static_cast<std::size_t>(n), bytes.size());
  return detail::TextOrAbsent(bytes.substr(bytes.size() - count));
}

Text TextMid(const Text& text, int start, int n) {
  return detail::TextOrAbsent(detail::MidBytes(text.View(), start, n));
}

}  // namespace ch
