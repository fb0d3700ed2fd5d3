// Plain character-by-character versions of the scanning operations, written straight from their
// step-by-step rules. The library jumps between candidates instead; tests and the fuzz target
// compare the two.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ch::reference {

// Any byte of 0x80 or above starts a two-byte character. The byte after it is taken as its trail
// byte whatever its value.
inline bool IsLead(char byte) {
  return static_cast<unsigned char>(byte) >= 0x80;
}

// Folds ASCII only: +32 turns 'A' (65) into 'a' (97). Bytes outside A–Z, including all bytes of
// 0x80 and above, stay as they are.
inline char Fold(char byte) {
  return byte >= 'A' && byte <= 'Z' ? byte + 32 : byte;
}

inline bool MatchesAt(std::string_view text, std::size_t pos, std::string_view sub,
                      bool ignoreCase) {
  // Requires pos <= text.size(), so the subtraction cannot wrap. When ignoreCase is set, every
  // byte is folded, trail bytes of two-byte characters included.
  if (text.size() - pos < sub.size()) {
    return false;
  }
  for (std::size_t i = 0; i < sub.size(); ++i) {
    const char a = text[pos + i];
    const char b = sub[i];
    if (ignoreCase ? Fold(a) != Fold(b) : a != b) {
      return false;
    }
  }
  return true;
}

// The next character start after `pos`, or text.size() when the scan ends (the end, or a lead
// byte right before it).
inline std::size_t Step(std::string_view text, std::size_t pos) {
  // Requires pos < text.size().
  if (!IsLead(text[pos])) {
    return pos + 1;
  }
  return pos + 1 >= text.size() ? text.size() : pos + 2;
}

inline int Find(std::string_view text, std::string_view sub, std::optional<int> start,
                bool ignoreCase) {
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  // `start` is 1-based; when absent or at most 1, the search starts at byte 0. The start byte is
  // used as given, even if it falls on a trail byte.
  const std::int64_t first = !start || *start <= 1 ? 0 : std::int64_t{*start} - 1;
  if (first >= size) {
    return -1;
  }
  if (sub.empty()) {
    // An empty `sub` is found at 1 whatever `start` is, as long as `start` lies inside the text.
    return 1;
  }
  // Only character starts are tried. Example: "xAB" and "ab" with ignoreCase fail at 0 and match
  // at 1, giving 2.
  for (std::size_t pos = first; pos < text.size(); pos = Step(text, pos)) {
    if (MatchesAt(text, pos, sub, ignoreCase)) {
      return static_cast<int>(pos) + 1;
    }
  }
  return -1;
}

inline int FindReverse(std::string_view text, std::string_view sub, std::optional<int> start,
                       bool ignoreCase) {
  std::int64_t region = static_cast<std::int64_t>(text.size());
  if (start) {
    // region is how many leading bytes a match must fit in. Example: start 5 gives region 4, so a
    // match must end by byte 4. A start of 1 or less gives 0.
    region = *start <= 1 ? 0 : std::min<std::int64_t>(std::int64_t{*start} - 1, region);
  }
  if (sub.empty()) {
    return region > 0 ? 1 : -1;
  }
  int last = -1;
  // Scans forward from byte 0 and keeps the last fitting match, so only character starts count,
  // the same as in Find.
  for (std::size_t pos = 0; pos < text.size(); pos = Step(text, pos)) {
    if (static_cast<std::int64_t>(pos + sub.size()) <= region &&
        MatchesAt(text, pos, sub, ignoreCase)) {
      last = static_cast<int>(pos) + 1;
    }
  }
  return last;
}

inline std::string Replace(std::string_view text, std::string_view find,
                           std::string_view replacement, std::optional<int> start,
                           std::optional<int> count, bool caseSensitive) {
  // The first start − 1 bytes are copied unchanged. A start at or below 1 skips nothing.
  const std::int64_t skipped = start ? std::max<std::int64_t>(std::int64_t{*start} - 1, 0) : 0;
  if (text.empty() || find.empty() || skipped >= static_cast<std::int64_t>(text.size()) ||
      count == 0) {
    return std::string(text);
  }
  std::int64_t left = count.value_or(-1);
  std::string out(text.substr(0, skipped));
  std::size_t pos = skipped;
  // The loop runs while a whole match could still fit. After a replacement, pos jumps past the
  // matched bytes without stepping character by character.
  while (text.size() - pos >= find.size()) {
    if (MatchesAt(text, pos, find, !caseSensitive)) {
      out += replacement;
      pos += find.size();
      if (--left == 0) {
        break;
      }
    } else {
      // Copies a whole two-byte character, so no match can start on its trail byte. A lead byte at
      // the very end is copied alone, because Step returns text.size().
      const std::size_t next = Step(text, pos);
      out += text.substr(pos, next - pos);
      pos = next;
    }
  }
  // Copies the tail that is too short to hold `find`, or everything left once the count is used
  // up.
  out += text.substr(std::min(pos, text.size()));
  return out;
}

// The pieces of SplitText; std::nullopt stands for an absent element.
inline std::vector<std::optional<std::string>> Split(std::string_view text,
                                                     std::string_view delimiter,
                                                     std::optional<int> count) {
  std::vector<std::optional<std::string>> pieces;
  // An absent count means no limit (−1), and a negative count is clamped to 0, which yields no
  // pieces.
  std::int64_t left = count ? std::max(*count, 0) : -1;
  if (text.empty() || left == 0) {
    return pieces;
  }
  // Example: "ab" split on "abc" gives the one piece "ab".
  if (delimiter.empty() || text.size() < delimiter.size()) {
    pieces.emplace_back(std::string(text));
    return pieces;
  }
  auto piece = [](std::string_view bytes) {
    // An empty piece becomes nullopt. Example: "a,,b" split on "," gives "a", nullopt, "b".
    return bytes.empty() ? std::nullopt : std::optional<std::string>(bytes);
  };
  std::size_t pieceStart = 0;
  std::size_t pos = 0;
  while (pos < text.size() && text.size() - pos >= delimiter.size()) {
    if (MatchesAt(text, pos, delimiter, false)) {
      pieces.push_back(piece(text.substr(pieceStart, pos - pieceStart)));
      pos += delimiter.size();
      pieceStart = pos;
      // Once the count is used up, the rest of the text is dropped. Example: "a,b,c" with count 1
      // gives just "a".
      if (--left == 0) {
        return pieces;
      }
    } else {
      pos = Step(text, pos);
    }
  }
  // A trailing delimiter adds no final piece: "a," gives just "a".
  if (pieceStart < text.size()) {
    pieces.push_back(piece(text.substr(pieceStart)));
  }
  return pieces;
}

inline bool IsSpaceAt(std::string_view text, std::size_t pos) {
  // A space is either an ASCII space or the two-byte pair A1 A1.
  return text[pos] == ' ' ||
         (pos + 1 < text.size() && text[pos] == '\xA1' && text[pos + 1] == '\xA1');
}

inline std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsSpaceAt(text, begin)) {
    begin += text[begin] == ' ' ? 1 : 2;
  }
  std::size_t runStart = text.size();
  bool inRun = false;
  // Tracks where the latest run of spaces began. It is reset whenever a non-space character
  // follows, so only a run that reaches the end is cut.
  for (std::size_t pos = begin; pos < text.size();) {
    if (IsSpaceAt(text, pos)) {
      if (!inRun) {
        runStart = pos;
        inRun = true;
      }
      pos += text[pos] == ' ' ? 1 : 2;
    } else {
      inRun = false;
      // A lead byte at the last position moves pos past the end, which ends the loop. Example: "
      // a\xA1\xA1" gives begin 1, a run starting at 2, and the result "a".
      pos = IsLead(text[pos]) ? pos + 2 : pos + 1;
    }
  }
  const std::size_t end = inRun ? runStart : text.size();
  return std::string(text.substr(begin, end - begin));
}

inline std::string RemoveSpaces(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    if (IsSpaceAt(text, pos)) {
      pos += text[pos] == ' ' ? 1 : 2;
      continue;
    }
    // A lead byte at the end of the text is copied alone.
    const std::size_t next = IsLead(text[pos]) ? std::min(pos + 2, text.size()) : pos + 1;
    out += text.substr(pos, next - pos);
    pos = next;
  }
  return out;
}

inline std::string Lower(std::string_view text) {
  std::string out(text);
  // Folds only the first byte of each character, so trail bytes keep their case. This differs from
  // MatchesAt, which folds every byte.
  for (std::size_t pos = 0; pos < out.size(); pos = IsLead(out[pos]) ? pos + 2 : pos + 1) {
    out[pos] = Fold(out[pos]);
  }
  return out;
}

}  // namespace ch::reference
