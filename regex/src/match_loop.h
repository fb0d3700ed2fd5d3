// The search loop shared by Create and ReplaceMatches, so that both see the same matches.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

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
// character. Calls `onMatch` with each match's data (its ovector) in order. False when the
// pattern is malformed or a search failed (a limit reached, memory short); `onMatch` may already
// have been called then.
bool ForEachMatch(const RegexEngine& engine, std::string_view subject,
                  const std::function<void(pcre2_match_data*)>& onMatch);

}  // namespace ch
