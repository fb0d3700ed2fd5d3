#include "download/lesson_file_name.h"

#include <cstdint>
#include <cstdio>

#include "text/gbk_codec.h"

namespace ch {
namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// `text` cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string_view CutAtCharacter(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) {
    return text;
  }
  while (bytes > 0 && IsContinuationByte(text[bytes])) {
    --bytes;
  }
  return text.substr(0, bytes);
}

// The UTF-8 with "/", NUL and control characters replaced by "_".
std::string ReplaceUnsafeCharacters(std::string_view utf8) {
  std::string safe;
  safe.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const bool c1Control = c == 0xC2 && i + 1 < utf8.size() &&
                           static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
    if (c < 0x20 || c == 0x7F || c == '/') {
      safe += '_';
    } else if (c1Control) {
      safe += '_';
      ++i;
    } else {
      safe += static_cast<char>(c);
    }
  }
  return safe;
}

// 64-bit FNV-1a of `name` in hex: the same on every run and machine.
std::string NameDigest(std::string_view name) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

}  // namespace

std::string SafeTitle(std::string_view gbkTitle) {
  const std::string safe = ReplaceUnsafeCharacters(GbkToUtf8(gbkTitle));
  std::string_view title = safe;
  while (!title.empty() && (title.front() == '.' || title.front() == ' ')) {
    title.remove_prefix(1);
  }
  while (!title.empty() && title.back() == ' ') {
    title.remove_suffix(1);
  }
  return std::string(title);
}

std::string LessonFileName(int number, std::string_view gbkTitle, std::string_view extension,
                           int copy) {
  const std::string head = "第" + std::to_string(number) + "课";
  const std::string tail =
      (copy > 1 ? " (" + std::to_string(copy) + ")" : std::string()) + "." + std::string(extension);
  const std::string title = SafeTitle(gbkTitle);
  if (title.empty()) {
    return head + tail;
  }
  const size_t room =
      kMaxFileNameBytes - std::min(kMaxFileNameBytes, head.size() + 1 + tail.size());
  return head + " " + std::string(CutAtCharacter(title, room)) + tail;
}

std::string DerivedFileName(std::string_view prefix, std::string_view name,
                            std::string_view suffix) {
  const size_t room =
      kMaxFileNameBytes - std::min(kMaxFileNameBytes, prefix.size() + suffix.size());
  if (name.size() <= room) {
    return std::string(prefix) + std::string(name) + std::string(suffix);
  }
  // Names at the limit often differ only in their ends (" (2).mp4"): a digest of the whole name
  // keeps their derived names apart once the ends are cut off.
  std::string mark = "~";
  mark += NameDigest(name);
  return std::string(prefix) +
         std::string(CutAtCharacter(name, room - std::min(room, mark.size()))) + mark +
         std::string(suffix);
}

}  // namespace ch
