#include <algorithm>

#include "results.h"
#include "scan.h"
#include "text/text.h"

namespace ch {
namespace detail {

std::int64_t FindFrom(std::string_view text, std::string_view sub, std::int64_t start,
                      bool ignoreCase) {
  const auto size = static_cast<std::int64_t>(text.size());
  const std::int64_t regionStart = std::max<std::int64_t>(start, 1) - 1;
  if (regionStart >= size) {
    return -1;
  }
  if (sub.empty()) {
    return 1;  // 1, not the region's first position
  }
  const std::size_t found =
      scan::FindForward(text, static_cast<std::size_t>(regionStart), sub, ignoreCase);
  return found == scan::kNone ? -1 : static_cast<std::int64_t>(found) + 1;
}

}  // namespace detail

int FindText(const Text& text, const Text& sub, std::optional<int> start, bool ignoreCase) {
  // A position found is at most the text's length, which is an int.
  return static_cast<int>(detail::FindFrom(text.View(), sub.View(), start.value_or(1), ignoreCase));
}

int FindTextReverse(const Text& text, const Text& sub, std::optional<int> start, bool ignoreCase) {
  const std::string_view bytes = text.View();
  std::size_t regionEnd = bytes.size();
  if (start.has_value()) {
    regionEnd = *start <= 1 ? 0 : std::min<std::size_t>(*start - 1, bytes.size());
  }
  if (sub.IsEmpty()) {
    return regionEnd > 0 ? 1 : -1;
  }
  const std::size_t found = scan::FindBackward(bytes, regionEnd, sub.View(), ignoreCase);
  return found == scan::kNone ? -1 : static_cast<int>(found) + 1;
}

Text TextBetween(const Text& text, const Text& startMarker, const Text& endMarker) {
  // Neither search is checked for -1: the cases of a missing marker follow from the arithmetic.
  const std::int64_t startPos = detail::FindFrom(text.View(), startMarker.View(), 1, false);
  const std::int64_t from = startPos + static_cast<std::int64_t>(startMarker.Size());
  const std::int64_t endPos = detail::FindFrom(text.View(), endMarker.View(), from, false);
  return detail::TextOrAbsent(detail::MidBytes(text.View(), from, endPos - from));
}

}  // namespace ch
