// RegexObject: the program's regular-expression object. It compiles a pattern, searches one text
// with it and answers questions about the matches of that last search by their 1-based numbers.
//
// Matching works on the GBK bytes as they are (PCRE2, 8-bit, compiled with its JIT):
// - ignoreCase false compares exactly; true folds ASCII A-Z with a-z and nothing else.
// - multiline only makes '^' and '$' match at line feeds. Without it '^' matches at the start of
//   the text only and '$' at the very end only (not before a final line feed).
// - '.' matches every byte but a line feed (a carriage return is matched), whatever the flags;
//   a line break is a line feed alone.
// - global gives every match, left to right, without overlaps: the next search begins right
//   behind a match. After an empty match it begins one character further on, a double-byte
//   character (a byte of 0x80 or more and the byte after it, paired from the start of the text)
//   counting as one, so an empty match never falls between the two bytes of a character. Without
//   global only the first match is found.
// - A match may still begin on the second byte of a double-byte character when the pattern can
//   match a byte in 0x40..0xFE there; a pattern that begins with '<', like the link pattern,
//   cannot.
// - Patterns are never UTF-8: "(*UTF)" and "(*UCP)" make a malformed pattern.
//
// Every search for the next match runs under limits, so that no pattern and no text can make it
// hang or crash: at most 10 million engine steps plus 4 per byte of the text (a lazy ".*?" takes
// about one step per byte it passes over, so one link may span the whole text), and a
// backtracking stack of at most 1 MiB, one per thread. A search that reaches a limit fails as a
// whole. Where PCRE2 cannot JIT-compile a pattern (no executable memory to be had), its slower
// interpreter runs instead, under the same limits.
//
// Failures are never reported: they show as the empty value of the result (false, 0, "").
//
// Threads: one instance must not be used by two threads at once. Different instances, copies
// included, may be used on different threads at the same time.
#pragma once

#include <memory>
#include <optional>

#include "text/text.h"

namespace ch {

class RegexEngine;
class RegexMatches;

class RegexObject {
 public:
  // No pattern, no matches, SearchedText() absent.
  RegexObject();
  ~RegexObject();
  RegexObject(RegexObject&&) noexcept;
  RegexObject& operator=(RegexObject&&) noexcept;
  RegexObject(const RegexObject&) = delete;  // Copy() says what is shared
  RegexObject& operator=(const RegexObject&) = delete;

  // Compiles `pattern` under the flags (an omitted flag is true), searches `text` with it, and
  // keeps the matches and a copy of `text` (an absent text stays absent), replacing what an
  // earlier Create left. True when the search ran, even when nothing matched (MatchCount() 0).
  // False, with MatchCount() 0, for a malformed pattern or a search that reached a limit; the
  // pattern and the text are kept even then (GetPattern() gives the pattern).
  bool Create(const Text& pattern, const Text& text, std::optional<bool> ignoreCase = {},
              std::optional<bool> multiline = {}, std::optional<bool> global = {});
  // The same, taking over `text` instead of copying it: a caller done with a large text saves the
  // copy, which costs about a third of the search on a 20 MB text.
  bool Create(const Text& pattern, Text&& text, std::optional<bool> ignoreCase = {},
              std::optional<bool> multiline = {}, std::optional<bool> global = {});

  // The number of matches of the last search; 0 before any Create and after a failed one.
  int MatchCount() const;

  // The bytes of match number `index` (1 .. MatchCount()); "" for any other index.
  // `position`, when given, receives the match's own 0-based byte offset in the searched text,
  // or -1 when there is no such match.
  Text MatchText(int index, int* position = nullptr) const;

  // The bytes of capture group `subIndex` (1 .. SubMatchCount()) of match `matchIndex`
  // (1 .. MatchCount()); "" for a group that took no part in the match and for any other index
  // (group 0 is not the whole match). `position`, when given, receives the group's own 0-based
  // byte offset in the searched text, or -1 for a group that took no part or an index out of
  // range.
  Text SubMatchText(int matchIndex, int subIndex, int* position = nullptr) const;

  // The number of capture groups of the pattern; 0 when the last search has no match.
  int SubMatchCount() const;

  // The pattern given to the last Create, malformed or not; "" before any Create and after
  // Dispose().
  Text GetPattern() const;

  // The searched text with the matches of the last Create's pattern replaced by `replacement`,
  // under that Create's flags: every match when global, else the first. The same matches as
  // MatchText() gives; a text without matches comes back unchanged. In `replacement`:
  //   $1 .. $99, ${1} .. ${99}  the bytes of that capture group ("" when it took no part);
  //   $0, ${0}                  the whole match;
  //   ${name}                   the named group (?<name>...);
  //   $$                        one '$'.
  // Every other byte is copied as it is. "" before any Create, after Dispose(), for a malformed
  // pattern, for a search that reaches a limit, and for a replacement with a '$' that is none of
  // the above or that names a group the pattern lacks.
  Text ReplaceMatches(const Text& replacement) const;

  // A new object with the same pattern, flags and matches (shared, never changed) and its own
  // copy of SearchedText(); a later Create on either leaves the other as it was.
  std::unique_ptr<RegexObject> Copy() const;

  // Dispose(), then drops the matches and the searched text: the object is as if newly built.
  void Destroy();

  // Drops the pattern (GetPattern() and ReplaceMatches() give ""), sets SearchedText() to the
  // present "", and keeps the matches: MatchCount(), MatchText() and SubMatchText() still answer.
  void Dispose();

  // The copy of the text given to the last Create; absent before any Create and after Destroy().
  const Text& SearchedText() const;

 private:
  std::shared_ptr<const RegexEngine> engine_;    // the compiled pattern and its flags
  std::shared_ptr<const RegexMatches> matches_;  // the offsets of every match and group
  std::shared_ptr<const Text> searchedText_;     // read by matches_ too, so never copied twice
};

}  // namespace ch
