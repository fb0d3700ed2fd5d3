// Keeping page bytes from shaping the command line's output.
//
// A title or address comes from a web page and may hold any byte. Written raw, a tab would add a
// column to tab-separated output, a line feed would start a forged row, and an escape sequence
// would reach the terminal.
#pragma once

#include <string>
#include <string_view>

namespace ch {

// The field escaped as linear TSV does: tab, line feed, carriage return and backslash become
// "\t", "\n", "\r" and "\\"; every other control byte (0x00-0x1F, 0x7F) becomes "\x" and two
// lower-case hex digits. Every other byte, UTF-8 sequences included, is kept.
// "a\tb" -> "a\\tb"; "\x1b[2J" -> "\\x1b[2J"; "C:\\x" -> "C:\\\\x".
std::string EscapeTsvField(std::string_view field);

// Control bytes other than tab, line feed and carriage return as "\x" and two lower-case hex
// digits; the rest kept. For formats that quote line breaks themselves (CSV).
std::string EscapeControlsKeepingLineBreaks(std::string_view field);

// Every control byte (0x00-0x1F, 0x7F) as a space; the rest, backslashes included, kept. For
// formats that have no escapes and one field per line (M3U): "a\tb\r\n" -> "a b  ".
std::string ControlsAsSpaces(std::string_view field);

}  // namespace ch
