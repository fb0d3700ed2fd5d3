/*
 * Three byte-by-byte escapers for page text in the output formats; they share IsControl's idea of
 * a control byte and AppendHexEscape's "\xHH" form.
 */
#include "cli/control_escape.h"

#include <algorithm>

namespace ch {
namespace {

bool IsControl(unsigned char byte) {
  // Bytes 0x80 and above are never controls here, so UTF-8 multi-byte sequences pass through
  // whole.
  return byte < 0x20 || byte == 0x7F;
}

void AppendHexEscape(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  // 0x1b gives "\x1b": high nibble 1, low nibble b.
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

}  // namespace

std::string EscapeTsvField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (const char c : field) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      // Doubled so that a literal "\t" in a title cannot be mistaken for an escaped tab.
      case '\\':
        out += "\\\\";
        break;
      default:
        if (IsControl(static_cast<unsigned char>(c))) {
          AppendHexEscape(out, static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string EscapeControlsKeepingLineBreaks(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab, line feed and carriage return pass through unchanged, leaving line breaks for CsvField
    // to quote.
    if (IsControl(byte) && c != '\t' && c != '\n' && c != '\r') {
      AppendHexEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string ControlsAsSpaces(std::string_view field) {
  std::string out(field);
  std::ranges::replace_if(
      out, [](char c) { return IsControl(static_cast<unsigned char>(c)); }, ' ');
  return out;
}

}  // namespace ch
