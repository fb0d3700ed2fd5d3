/*
 * Splits at the first colon, so later colons stay in the value.
 */
#include "http/header_value.h"

namespace ch {

Text HeaderValue(const Text& line) {
  const int colon = FindText(line, ":");
  if (colon == -1) {
    return Text();
  }
  return TrimText(TextRight(line, TextLength(line) - colon));
}

}  // namespace ch
