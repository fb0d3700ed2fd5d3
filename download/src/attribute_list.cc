/*
 * Parses HLS attribute lists into name and value views that point into the caller's text, which
 * must therefore outlive the list. Parse consumes one NAME=value and its comma at a time through
 * TakeAttribute, and refuses the whole list on the first malformed pair or repeated name. Free
 * functions then check and convert the value types, returning null on anything outside their
 * grammar.
 */
#include "attribute_list.h"

#include <algorithm>
#include <charconv>

namespace ch {
namespace {

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Reads one NAME=value from the front of `rest` and drops it with its trailing comma.
std::optional<Attribute> TakeAttribute(std::string_view& rest) {
  const size_t equals = rest.find('=');
  // The name must be non-empty, and text without any "=" cannot hold a pair.
  if (equals == 0 || equals == std::string_view::npos) {
    return std::nullopt;
  }
  Attribute attribute;
  attribute.name = rest.substr(0, equals);
  if (!std::all_of(attribute.name.begin(), attribute.name.end(), IsNameCharacter)) {
    return std::nullopt;
  }
  rest.remove_prefix(equals + 1);
  size_t end = 0;
  // A quoted value runs to the next double quote, since a quoted string cannot hold one; only a
  // comma or the end of the text may follow it.
  if (!rest.empty() && rest.front() == '"') {
    const size_t closing = rest.find('"', 1);
    if (closing == std::string_view::npos) {
      return std::nullopt;
    }
    attribute.value = rest.substr(1, closing - 1);
    attribute.quoted = true;
    end = closing + 1;
    if (end < rest.size() && rest[end] != ',') {
      return std::nullopt;
    }
  } else {
    end = std::min(rest.find(','), rest.size());
    attribute.value = rest.substr(0, end);
    if (attribute.value.empty()) {
      return std::nullopt;
    }
  }
  // Drops the value and its comma; at the end of the text, end + 1 is clamped so that
  // remove_prefix stays in range. From A=1,B=2 the first call leaves B=2.
  rest.remove_prefix(std::min(end + 1, rest.size()));
  return attribute;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint8_t HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<uint8_t>(c - '0');
  }
  // OR-ing 0x20 lowers a capital letter, so 'B' and 'b' both give 11.
  return static_cast<uint8_t>((c | 0x20) - 'a' + 10);
}

}  // namespace

std::optional<AttributeList> AttributeList::Parse(std::string_view text) {
  // A trailing comma announces an attribute that is not there.
  if (!text.empty() && text.back() == ',') {
    return std::nullopt;
  }
  AttributeList list;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::optional<Attribute> attribute = TakeAttribute(rest);
    // Find is linear, so each new name is checked against every earlier one.
    if (!attribute || list.Find(attribute->name) != nullptr) {
      return std::nullopt;
    }
    list.attributes_.push_back(*attribute);
  }
  return list;
}

const Attribute* AttributeList::Find(std::string_view name) const {
  for (const Attribute& attribute : attributes_) {
    if (attribute.name == name) {
      return &attribute;
    }
  }
  return nullptr;
}

std::optional<std::string_view> AttributeList::QuotedString(std::string_view name) const {
  const Attribute* attribute = Find(name);
  if (attribute == nullptr || !attribute->quoted) {
    return std::nullopt;
  }
  return attribute->value;
}

std::optional<std::string_view> AttributeList::Token(std::string_view name) const {
  const Attribute* attribute = Find(name);
  if (attribute == nullptr || attribute->quoted) {
    return std::nullopt;
  }
  return attribute->value;
}

std::optional<uint64_t> ParseDecimalInteger(std::string_view text) {
  if (text.empty() || text.size() > 20) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // value * 10 + digit fits only when value <= (UINT64_MAX - digit) / 10, and this is checked
    // before multiplying.
    if (value > (UINT64_MAX - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

std::optional<double> ParseDecimalFloat(std::string_view text) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // The grammar is checked by hand: digits, then optionally a point with at least one digit after
  // it. from_chars alone would also take a minus sign, an exponent, inf or nan.
  if (whole.empty() || (point != std::string_view::npos && fraction.empty()) ||
      !std::all_of(whole.begin(), whole.end(), isDigit) ||
      !std::all_of(fraction.begin(), fraction.end(), isDigit)) {
    return std::nullopt;
  }
  double value = 0;
  const std::from_chars_result read =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (read.ec != std::errc() || read.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<AesIv> ParseHexIv(std::string_view text) {
  // One to 32 digits after the prefix, at most enough for 16 bytes; OR-ing 0x20 accepts both x and
  // X.
  if (text.size() < 3 || text.size() > 34 || text[0] != '0' || (text[1] | 0x20) != 'x') {
    return std::nullopt;
  }
  const std::string_view digits = text.substr(2);
  if (!std::all_of(digits.begin(), digits.end(), IsHexDigit)) {
    return std::nullopt;
  }
  AesIv iv{};
  // Right-aligned: the last digit is the low nibble of the last byte.
  for (size_t i = 0; i < digits.size(); ++i) {
    // Nibbles are counted 0 to 31 from the IV's left, even ones being high halves, and the last
    // digit lands on 31. For 0x1AB the digits land on 29, 30 and 31, giving iv[14] = 0x01 and
    // iv[15] = 0xAB.
    const size_t nibble = 31 - (digits.size() - 1 - i);
    const uint8_t value = HexValue(digits[i]);
    iv[nibble / 2] |= nibble % 2 == 0 ? static_cast<uint8_t>(value << 4) : value;
  }
  return iv;
}

std::optional<Resolution> ParseResolution(std::string_view text) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<uint64_t> width = ParseDecimalInteger(text.substr(0, x));
  const std::optional<uint64_t> height = ParseDecimalInteger(text.substr(x + 1));
  if (!width || !height || *width > UINT32_MAX || *height > UINT32_MAX) {
    return std::nullopt;
  }
  return Resolution{static_cast<uint32_t>(*width), static_cast<uint32_t>(*height)};
}

std::optional<ByteRangeValue> ParseByteRangeValue(std::string_view text) {
  const size_t at = text.find('@');
  // Without '@', at is npos and substr takes the whole text as the length.
  const std::optional<uint64_t> length = ParseDecimalInteger(text.substr(0, at));
  if (!length) {
    return std::nullopt;
  }
  ByteRangeValue range{*length, std::nullopt};
  if (at != std::string_view::npos) {
    range.offset = ParseDecimalInteger(text.substr(at + 1));
    // The offset must leave offset + length within 64 bits.
    if (!range.offset || *range.offset > UINT64_MAX - *length) {
      return std::nullopt;
    }
  }
  return range;
}

}  // namespace ch
