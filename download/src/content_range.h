// The value of a Content-Range header (RFC 9110 14.4): "bytes first-last/total", with "*" for a
// total the server does not know, or "bytes */total" in a 416 answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ch {

struct ContentRange {
  // The bytes the body holds; absent in "bytes */total".
  std::optional<uint64_t> first;
  std::optional<uint64_t> last;  // inclusive
  std::optional<uint64_t> total;
};

// Null for anything else than the two forms, for last < first, and for last >= total.
std::optional<ContentRange> ParseContentRange(std::string_view value);

}  // namespace ch
