/*
 * Splits a text at each occurrence of a separator (a comma when none is given) into a TextArray,
 * optionally keeping at most count pieces that each end at a separator.
 */
#include "results.h"
#include "scan.h"
#include "text/text.h"
#include "text/text_array.h"

namespace ch {

TextArray SplitText(const Text& text, const std::optional<Text>& delimiter,
                    std::optional<int> count) {
  const std::string_view bytes = text.View();
  const std::string_view separator = delimiter.has_value() ? delimiter->View() : ",";
  TextArray pieces;
  // A given negative count counts as 0.
  if (bytes.empty() || (count.has_value() && *count <= 0)) {
    return pieces;
  }
  // An empty separator, or one longer than the text, cannot be found, so the whole text becomes
  // the single piece.
  if (separator.empty() || bytes.size() < separator.size()) {
    pieces.Append(text);
    return pieces;
  }
  int left = count.value_or(0);
  std::size_t pieceStart = 0;
  while (true) {
    const std::size_t found = scan::FindForward(bytes, pieceStart, separator, false);
    if (found == scan::kNone) {
      break;
    }
    pieces.Append(detail::TextOrAbsent(bytes.substr(pieceStart, found - pieceStart)));
    pieceStart = found + separator.size();
    // For example, "a,b,c" with count 2 returns "a" and "b".
    if (count.has_value() && --left == 0) {
      return pieces;  // the rest of the text is dropped
    }
  }
  // A separator at the very end adds no empty piece, so "a," gives only "a".
  if (pieceStart < bytes.size()) {
    pieces.Append(detail::TextOrAbsent(bytes.substr(pieceStart)));
  }
  return pieces;
}

}  // namespace ch
