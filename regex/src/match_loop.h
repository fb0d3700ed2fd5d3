// The search loop shared by Create and ReplaceMatches, so that both see the same matches.
#pragma once

#include <cstddef>
#include <string_view>

#include "match_context.h"
#include "regex_engine.h"

namespace ch {

// Finds the start of the character after byte `offset`, pairing a byte of 0x80 or more with the
// byte after it, counted from the start of the subject. Offsets must not decrease between calls,
// which keeps a whole search linear.
class CharacterStepper {
 public:
  explicit CharacterStepper(std::string_view subject) : subject_(subject) {}
  // The first character start after `offset`; subject.size() + 1 when `offset` is at the end.
  std::size_t NextCharacterStart(std::size_t offset);

 private:
  std::string_view subject_;
  std::size_t boundary_ = 0;
};

// Searches `subject` with the engine: every match left to right without overlap when the engine's
// flags say global, else the first. After an empty match the next search begins at the next
// character. Calls `onMatch(pcre2_match_data*)` with each match in order. False when the pattern
// is malformed or a search failed (a limit reached, memory short); `onMatch` may already have been
// called then. A template, so that the per-match work inlines into the loop.
template <class OnMatch>
bool ForEachMatch(const RegexEngine& engine, std::string_view subject, OnMatch&& onMatch) {
  MatchDataHolder data = engine.NewMatchData();
  if (data == nullptr) {
    return false;
  }
  pcre2_match_context* context = ThreadMatchContext(subject.size());
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
  CharacterStepper stepper(subject);
  std::size_t start = 0;
  while (start <= subject.size()) {
    const int result = engine.Match(subject, start, data.get(), context);
    if (result == PCRE2_ERROR_NOMATCH) {
      return true;
    }
    if (result < 0) {
      return false;
    }
    onMatch(data.get());
    if (!engine.Flags().global) {
      return true;
    }
    start = offsets[1] > offsets[0] ? offsets[1] : stepper.NextCharacterStart(offsets[1]);
  }
  return true;
}

}  // namespace ch
