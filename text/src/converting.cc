/*
 * Converts between texts, integers, single bytes and byte sets. TextToInt reads through
 * NormalisedReader, which maps full-width ASCII forms to single bytes so that full-width spaces,
 * signs and digits parse like ASCII ones. Empty results become the absent text or byte set.
 */
#include <charconv>
#include <cstdint>
#include <cstring>

#include "results.h"
#include "scan.h"
#include "text/text.h"

namespace ch {
namespace {

// Reads a text one character at a time in its normalised form, where full-width ASCII forms
// become the ASCII byte. A character that stays as it is reads as its first byte.
class NormalisedReader {
 public:
  explicit NormalisedReader(std::string_view bytes) : bytes_(bytes) {}

  bool AtEnd() const { return pos_ >= bytes_.size(); }
  unsigned char Peek() const {
    const auto first = static_cast<unsigned char>(bytes_[pos_]);
    // A lead byte in the last position has no trail, so it is returned unchanged; at 0x80 or more
    // it is neither a space nor a digit.
    if (!scan::IsLead(bytes_[pos_]) || pos_ + 1 == bytes_.size()) {
      return first;
    }
    return Normalise(first, static_cast<unsigned char>(bytes_[pos_ + 1]));
  }
  void Next() { pos_ += scan::IsLead(bytes_[pos_]) ? 2 : 1; }

 private:
  static unsigned char Normalise(unsigned char lead, unsigned char trail) {
    // Trail 0xB5 gives 0x35, the digit '5'.
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
      return trail - 0x80;  // full-width '!' .. '~'
    }
    if (lead == 0xA1) {
      switch (trail) {
        case 0xA1:
          return ' ';  // full-width space
        case 0xAB:
          return '~';
        case 0xEE:
        case 0xEF:
          return '*';
      }
    }
    return lead;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

bool IsWhiteSpace(unsigned char byte) {
  return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
}
bool IsDigit(unsigned char byte) {
  return byte >= '0' && byte <= '9';
}

}  // namespace

Text IntToText(int value) {
  // Sixteen bytes hold the longest int, the eleven characters of INT_MIN.
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return Text(std::string_view(digits, result.ptr - digits));
}

int TextToInt(const Text& text) {
  NormalisedReader reader(text.View());
  while (!reader.AtEnd() && IsWhiteSpace(reader.Peek())) {
    reader.Next();
  }
  bool negative = false;
  if (!reader.AtEnd() && (reader.Peek() == '+' || reader.Peek() == '-')) {
    negative = reader.Peek() == '-';
    reader.Next();
  }
  // Unsigned arithmetic wraps around in 32 bits without overflowing.
  std::uint32_t value = 0;
  while (!reader.AtEnd() && IsDigit(reader.Peek())) {
    value = value * 10 + (reader.Peek() - '0');
    reader.Next();
  }
  // "-42" gives value 42, and 0u - 42 cast back is -42. Reading stops at the first non-digit, so
  // "12ab" gives 12 and a text without digits gives 0.
  return static_cast<int>(negative ? 0u - value : value);
}

Text CharFromCode(int code) {
  // Only the low 8 bits count: 321 gives byte 0x41, 'A', and 256 gives NUL, the absent text.
  const char byte = static_cast<char>(code & 0xFF);
  return byte == '\0' ? Text() : Text(std::string_view(&byte, 1));
}

ByteSet TextToBytes(const Text& text) {
  return detail::BytesOrAbsent(text.View());
}

Text BytesToText(const ByteSet& bytes) {
  const std::string_view all = bytes.View();
  // find returns npos when there is no NUL, and substr then keeps everything; "ab\0c" gives "ab".
  return detail::TextOrAbsent(all.substr(0, all.find('\0')));
}

Text BytesToText(ByteSet&& bytes) {
  const std::string_view all = bytes.View();
  if (all.empty() || all.front() == '\0') {
    return Text();
  }
  // The buffer moves into the text instead of being copied.
  return Text::Adopt(bytes.Release());
}

Text BlankText(int n) {
  if (n <= 0) {
    return Text();
  }
  static constexpr char kSpaces[] =
      "                                                                ";
  Text blank;
  blank.Reserve(static_cast<std::size_t>(n));
  for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
    // Minus one leaves out the literal's terminating NUL.
    const std::size_t chunk = std::min(left, sizeof kSpaces - 1);
    blank.Append(std::string_view(kSpaces, chunk));
    left -= chunk;
  }
  return blank;
}

}  // namespace ch
