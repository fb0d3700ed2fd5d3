// Replacement of the matches of one search, with PCRE2's substitution syntax.
#pragma once

#include <optional>
#include <string_view>

#include "regex_engine.h"
#include "text/text.h"

namespace ch {

// `subject` with each match that ForEachMatch finds replaced by PCRE2's expansion of
// `replacement` for that match (groups that took no part expand to nothing). Nothing when the
// search fails or the replacement is malformed for this pattern.
std::optional<Text> ReplaceEachMatch(const RegexEngine& engine, std::string_view subject,
                                     std::string_view replacement);

}  // namespace ch
