// The attribute lists of HLS tags (RFC 8216 4.2): NAME=value pairs separated by commas, where a
// value is a quoted string or an unquoted token (decimal, hex, resolution or enumerated string).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "download/hls_playlist.h"

namespace ch {

struct Attribute {
  std::string_view name;
  std::string_view value;  // without the quotes of a quoted string
  bool quoted = false;
};

class AttributeList {
 public:
  // Null when the text is not a well-formed attribute list: a name outside [A-Z0-9-], a missing
  // "=", an unterminated quote, text after a closing quote, an empty unquoted value or a name
  // given twice.
  static std::optional<AttributeList> Parse(std::string_view text);

  const Attribute* Find(std::string_view name) const;
  // The attribute as a quoted string; null when absent or unquoted.
  std::optional<std::string_view> QuotedString(std::string_view name) const;
  // The attribute as an unquoted token; null when absent or quoted.
  std::optional<std::string_view> Token(std::string_view name) const;

 private:
  std::vector<Attribute> attributes_;
};

// A decimal-integer: 1 to 20 digits within 0..2^64-1.
std::optional<uint64_t> ParseDecimalInteger(std::string_view text);
// A decimal-floating-point (or a decimal-integer), not negative.
std::optional<double> ParseDecimalFloat(std::string_view text);
// A hexadecimal-sequence for an IV: "0x" or "0X" and 1 to 32 hex digits, right-aligned in the 16
// bytes (big-endian).
std::optional<AesIv> ParseHexIv(std::string_view text);

struct Resolution {
  uint32_t width = 0;
  uint32_t height = 0;
};
// A decimal-resolution "WxH".
std::optional<Resolution> ParseResolution(std::string_view text);

// "n[@o]": a length and, when given, an offset.
struct ByteRangeValue {
  uint64_t length = 0;
  std::optional<uint64_t> offset;
};
std::optional<ByteRangeValue> ParseByteRangeValue(std::string_view text);

}  // namespace ch
