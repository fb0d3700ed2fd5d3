/*
 * Builds, cuts and compares byte sets. Construction and Append mark a set present, and Release
 * hands its buffer out and marks it absent. Every function here that returns a ByteSet returns a
 * default one instead of an empty present one.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "results.h"
#include "text/text.h"

namespace ch {

ByteSet::ByteSet(std::string_view bytes) : bytes_(bytes), present_(true) {}

void ByteSet::Append(std::string_view more) {
  present_ = true;
  bytes_.append(more);
}

// std::exchange leaves an empty buffer behind, so the released set reads as absent and empty.
Bytes ByteSet::Release() {
  present_ = false;
  return std::exchange(bytes_, Bytes());
}

void ByteSet::Reserve(std::size_t capacity) {
  bytes_.reserve(capacity);
}

int BytesLength(const ByteSet& bytes) {
  return detail::ClampToInt(bytes.Size());
}

ByteSet BytesLeft(const ByteSet& bytes, int n) {
  if (n <= 0) {
    return ByteSet();
  }
  // substr clamps the count: n = 10 on 3 bytes gives all 3.
  return detail::BytesOrAbsent(bytes.View().substr(0, static_cast<std::size_t>(n)));
}

ByteSet BlankBytes(int n) {
  if (n <= 0) {
    return ByteSet();
  }
  static constexpr char kZeros[256] = {};
  ByteSet blank;
  blank.Reserve(static_cast<std::size_t>(n));
  // n = 600 appends 256, 256 and then 88 zero bytes.
  for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
    const std::size_t chunk = std::min(left, sizeof kZeros);
    blank.Append(std::string_view(kZeros, chunk));
    left -= chunk;
  }
  return blank;
}

ByteSet ConcatBytes(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view part : parts) {
    total += part.size();
  }
  if (total == 0) {
    return ByteSet();
  }
  ByteSet joined;
  joined.Reserve(total);
  for (std::string_view part : parts) {
    joined.Append(part);
  }
  return joined;
}

bool BytesEqual(const ByteSet& a, const ByteSet& b) {
  return a.View() == b.View();
}

}  // namespace ch
