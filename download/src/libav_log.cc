/*
 * Sends libav's log messages through a callback that drops those above the current level, formats
 * each into a fixed line and writes it to stderr with control bytes escaped; InstallLibavLog sets
 * that level and callback once per process.
 */
#include "libav_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "av_holders.h"

namespace ch {
namespace {

void WriteEscaped(void* context, int level, const char* format, va_list arguments) {
  // A custom callback receives messages of every level, so the level check is repeated here.
  if (level > av_log_get_level()) {
    return;
  }
  char line[1024];
  int printPrefix = 1;
  if (av_log_format_line2(context, level, format, arguments, line, sizeof line, &printPrefix) < 0) {
    return;
  }
  const std::string escaped = EscapeControlBytes(line);
  std::fwrite(escaped.data(), 1, escaped.size(), stderr);
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Example: ESC (0x1B) becomes "\x1b" and a tab also becomes "\x09", while a line feed passes
    // unchanged.
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) {
      escaped += "\\x";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

void InstallLibavLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(WriteEscaped);
  });
}

}  // namespace ch
