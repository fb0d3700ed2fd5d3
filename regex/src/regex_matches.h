// RegexMatches: the matches of one search, as byte offsets into the text that was searched, which
// it keeps alive. Read-only once collected, so that copies of a RegexObject can share it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "regex_engine.h"
#include "text/storage.h"
#include "text/text.h"

namespace ch {

// Bytes [begin, end) of the searched text.
struct ByteSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

class RegexMatches {
 public:
  // Every match of `engine` in `subject`; null when the search failed (see ForEachMatch).
  static std::shared_ptr<const RegexMatches> Collect(const RegexEngine& engine,
                                                     std::shared_ptr<const Text> subject);

  int Count() const { return count_; }
  // Capture groups per match.
  int GroupCount() const { return groupCount_; }
  // Match `index` (1-based) as group 0, or its capture group `group` (1-based); nothing when
  // either number is out of range or the group took no part in the match.
  std::optional<ByteSpan> Span(int index, int group) const;
  std::string_view Bytes(ByteSpan span) const;

 private:
  RegexMatches(std::shared_ptr<const Text> subject, int groupCount)
      : subject_(std::move(subject)), groupCount_(groupCount) {}
  void Add(const PCRE2_SIZE* offsets);

  std::shared_ptr<const Text> subject_;
  int groupCount_ = 0;
  int count_ = 0;
  // groupCount_ + 1 spans per match, group 0 first; a group that took no part holds PCRE2_UNSET.
  std::vector<ByteSpan, DyingAllocator<ByteSpan>> spans_;
};

}  // namespace ch
