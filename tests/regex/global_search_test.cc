// The global search: where the next search begins after each match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match_list.h"
#include "regex/regex_object.h"

namespace ch {
namespace {

// 中文 (two GBK characters of two bytes each)
constexpr char kChinese[] = "\xd6\xd0\xce\xc4";

struct StepCase {
  const char* name;
  const char* pattern;
  std::string text;
  std::vector<FoundMatch> matches;
};

TEST(RegexGlobalSearchTest, EmptyMatchesAdvanceByOneCharacter) {
  const std::string chinese = kChinese;
  // After an empty match the next search starts one character later, where a double-byte pair
  // counts as one character. In 中文 the empty matches therefore fall at 0, 2 and 4, never at 1 or
  // 3.
  const std::vector<StepCase> cases = {
      {"empty text", "x*", "", {{"", 0}}},
      {"empty matches between bytes", "x*", "ab", {{"", 0}, {"", 1}, {"", 2}}},
      {"after a non-empty match", "a*", "baab", {{"", 0}, {"aa", 1}, {"", 3}, {"", 4}}},
      {"a match right behind an empty one", "b|", "ab", {{"", 0}, {"b", 1}, {"", 2}}},
      {"double-byte characters count as one", "x*", chinese, {{"", 0}, {"", 2}, {"", 4}}},
      {"pairs counted from the start",
       "x*",
       "a" + chinese + "b",
       {{"", 0}, {"", 1}, {"", 3}, {"", 5}, {"", 6}}},
      {"a lone high byte at the end", "x*", "a\xd6", {{"", 0}, {"", 1}, {"", 2}}},
      {"after a match ending inside a pair",
       "\xd6|",
       chinese,
       {{"\xd6", 0}, {"", 1}, {"", 2}, {"", 4}}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    ASSERT_TRUE(regex.Create(c.pattern, Text(c.text), false, true, true));
    EXPECT_EQ(FoundMatches(regex), c.matches);
  }
}

}  // namespace
}  // namespace ch
