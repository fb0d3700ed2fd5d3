/*
 * Replaces matches found on character boundaries. Bytes before the 1-based start are copied
 * unchanged, and replacing stops after count matches when count is positive.
 */
#include <algorithm>
#include <cstdint>

#include "scan.h"
#include "text/text.h"

namespace ch {

Text ReplaceText(const Text& text, const Text& find, const std::optional<Text>& replacement,
                 std::optional<int> start, std::optional<int> count, bool caseSensitive) {
  const std::string_view bytes = text.View();
  // 64-bit so that start - 1 cannot overflow for INT_MIN; starts below 1 count as 1.
  const std::int64_t skipped = start.has_value() ? std::max<std::int64_t>(*start - 1LL, 0) : 0;
  if (bytes.empty() || find.IsEmpty() || skipped >= static_cast<std::int64_t>(bytes.size()) ||
      count == 0) {
    // A text with nothing to do comes back whole, including the bytes before the start.
    return bytes.empty() ? Text() : text;
  }
  // An absent replacement deletes each match.
  const std::string_view with = replacement.has_value() ? replacement->View() : std::string_view();
  // A given negative count never reaches 0, so it replaces every occurrence.
  const bool limited = count.has_value() && *count > 0;
  int left = limited ? *count : 0;

  Text replaced;
  replaced.Reserve(bytes.size());
  auto pos = static_cast<std::size_t>(skipped);
  replaced.Append(bytes.substr(0, pos));
  while (true) {
    const std::size_t found = scan::FindForward(bytes, pos, find.View(), !caseSensitive);
    if (found == scan::kNone) {
      break;
    }
    replaced.Append(bytes.substr(pos, found - pos));
    replaced.Append(with);
    pos = found + find.Size();  // the scan goes on after the match, a new character boundary
    // "aXbXc" with find "X", replacement "-" and count 1 gives "a-bXc".
    if (limited && --left == 0) {
      break;
    }
  }
  replaced.Append(bytes.substr(pos));
  return replaced.IsEmpty() ? Text() : replaced;
}

}  // namespace ch
