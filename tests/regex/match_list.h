// What a RegexObject found, read back through its public queries, for comparing with tables.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "regex/regex_object.h"

namespace ch {

struct FoundMatch {
  std::string text;
  // -2 differs from the -1 that marks no position, so a position that was never written fails the
  // comparison.
  int position = -2;
  friend bool operator==(const FoundMatch&, const FoundMatch&) = default;
};

// gtest calls PrintTo to show a FoundMatch when a comparison fails.
inline void PrintTo(const FoundMatch& match, std::ostream* out) {
  *out << '"' << match.text << "\" at " << match.position;
}

inline std::vector<FoundMatch> FoundMatches(const RegexObject& regex) {
  std::vector<FoundMatch> found;
  // Walks matches 1 through MatchCount, taking each text together with its byte offset from
  // MatchText.
  for (int index = 1; index <= regex.MatchCount(); ++index) {
    FoundMatch match;
    match.text = regex.MatchText(index, &match.position).ToStdString();
    found.push_back(match);
  }
  return found;
}

inline std::vector<std::string> FoundTexts(const RegexObject& regex) {
  std::vector<std::string> texts;
  for (const FoundMatch& match : FoundMatches(regex)) {
    texts.push_back(match.text);
  }
  return texts;
}

}  // namespace ch
