/*
 * Builds the replaced text in one pass of ForEachMatch. For each match it copies the subject bytes
 * since the previous match and then lets pcre2_substitute write only that match's expansion. After
 * the last match it appends the rest of the subject. A malformed replacement stops all further
 * appending, and the whole result is dropped.
 */
#include "replace_matches.h"

#include <string>

#include "match_loop.h"
#include "text/storage.h"

namespace ch {
namespace {

// These flags use the match already in the match data, write only the expansion, treat unset
// groups as empty, and, when room runs short, report the size needed.
constexpr uint32_t kSubstituteOptions =
    PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_REPLACEMENT_ONLY | PCRE2_SUBSTITUTE_UNSET_EMPTY |
    PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;

// Appends the expansion of `replacement` for the match held in `data`; false when it is malformed.
bool AppendExpansion(const RegexEngine& engine, std::string_view subject,
                     std::string_view replacement, pcre2_match_data* data, Bytes& out) {
  const std::size_t oldSize = out.size();
  // This is a first guess at the room needed. When it is too small, PCRE2 reports the size it
  // needs and the call is retried with that.
  std::size_t room = replacement.size() + 64;
  for (;;) {
    out.resize(oldSize + room);
    PCRE2_SIZE length = room;
    const int result = pcre2_substitute(
        engine.Code(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
        kSubstituteOptions, data, nullptr, reinterpret_cast<PCRE2_SPTR>(replacement.data()),
        replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data() + oldSize), &length);
    if (result == PCRE2_ERROR_NOMEMORY) {
      room = length;  // the size it needs, zero terminator included
      continue;
    }
    // On error nothing of the attempt is kept.
    out.resize(result < 0 ? oldSize : oldSize + length);
    return result >= 0;
  }
}

}  // namespace

std::optional<Text> ReplaceEachMatch(const RegexEngine& engine, std::string_view subject,
                                     std::string_view replacement) {
  Bytes out;
  std::size_t copied = 0;  // the subject before this offset is already in `out`
  bool expanded = true;
  const bool searched = ForEachMatch(engine, subject, [&](pcre2_match_data* data) {
    // The loop cannot be stopped from inside this callback, so once an expansion fails every later
    // match is skipped.
    if (!expanded) {
      return;
    }
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data);
    // These are the subject bytes between the previous match and this one.
    out.append(subject.substr(copied, offsets[0] - copied));
    expanded = AppendExpansion(engine, subject, replacement, data, out);
    copied = offsets[1];
  });
  if (!searched || !expanded) {
    return std::nullopt;
  }
  // This appends the subject after the last match, or all of it when nothing matched.
  out.append(subject.substr(copied));
  return Text(std::string_view(out.data(), out.size()));
}

}  // namespace ch
