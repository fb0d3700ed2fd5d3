// Conversion between the program's GBK texts and UTF-8, for what crosses into the display, the
// clipboard and the terminal. Nothing else in the program converts.
#pragma once

#include <string>
#include <string_view>

namespace ch {

// GBK bytes to UTF-8; a byte sequence that is not GBK becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);
// UTF-8 to GBK bytes; a character that GBK lacks, or a byte that is not UTF-8, becomes "?".
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace ch
