// Helpers that turn computed bytes and positions into results.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace ch::detail {

// Every empty result is the absent text.
inline Text TextOrAbsent(std::string_view bytes) {
  return bytes.empty() ? Text() : Text(bytes);
}

inline ByteSet BytesOrAbsent(std::string_view bytes) {
  return bytes.empty() ? ByteSet() : ByteSet(bytes);
}

inline int ClampToInt(std::size_t n) {
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// The n bytes from 1-based position `start`, cut at the end; empty when start < 1, when start is
// past the last byte or when n <= 0. Wide integers so that positions computed from others stay
// exact.
inline std::string_view MidBytes(std::string_view bytes, std::int64_t start, std::int64_t n) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (start < 1 || start > size || n <= 0) {
    return {};
  }
  const std::int64_t count = std::min(n, size - start + 1);
  return bytes.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

// 1-based position of the first `sub` at or after 1-based `start` (see FindText); -1 when none.
std::int64_t FindFrom(std::string_view text, std::string_view sub, std::int64_t start,
                      bool ignoreCase);

}  // namespace ch::detail
