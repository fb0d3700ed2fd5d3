/*
 * Collect runs ForEachMatch over the shared subject and copies each match's offsets into one flat
 * list. The list holds groupCount_ + 1 spans per match. Span finds an entry by its 1-based match
 * number and group number, and Bytes cuts that span out of the subject the object keeps. A failed
 * search throws away everything collected so far.
 */
#include "regex_matches.h"

#include <limits>

#include "match_loop.h"

namespace ch {
namespace {

constexpr std::size_t kUnset = PCRE2_UNSET;

}  // namespace

std::shared_ptr<const RegexMatches> RegexMatches::Collect(const RegexEngine& engine,
                                                          std::shared_ptr<const Text> subject) {
  // This view is taken before `subject` is moved into the object, and it stays valid because the
  // object keeps the same Text alive.
  const std::string_view bytes = subject->View();
  std::shared_ptr<RegexMatches> matches(new RegexMatches(std::move(subject), engine.GroupCount()));
  RegexMatches* collected = matches.get();
  const bool searched = ForEachMatch(engine, bytes, [collected](pcre2_match_data* data) {
    collected->Add(pcre2_get_ovector_pointer(data));
  });
  if (!searched) {
    return nullptr;
  }
  return matches;
}

void RegexMatches::Add(const PCRE2_SIZE* offsets) {
  // Counts stay within int: a text holds fewer than 2^31 bytes, so it has fewer matches than that.
  if (count_ == std::numeric_limits<int>::max()) {
    return;
  }
  for (int group = 0; group <= groupCount_; ++group) {
    spans_.push_back({offsets[2 * group], offsets[2 * group + 1]});
  }
  ++count_;
}

std::optional<ByteSpan> RegexMatches::Span(int index, int group) const {
  if (index < 1 || index > count_ || group < 0 || group > groupCount_) {
    return std::nullopt;
  }
  // Example: with 2 groups, match 3 group 1 is slot 2 * 3 + 1 = 7.
  const auto slot = static_cast<std::size_t>(index - 1) * (groupCount_ + 1) + group;
  const ByteSpan span = spans_[slot];
  // A group that took no part still holds PCRE2_UNSET, so it reads as absent.
  if (span.begin == kUnset) {
    return std::nullopt;
  }
  return span;
}

std::string_view RegexMatches::Bytes(ByteSpan span) const {
  return subject_->View().substr(span.begin, span.end - span.begin);
}

}  // namespace ch
