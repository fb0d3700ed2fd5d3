// Capture groups, and the offsets of matches and groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match_list.h"
#include "regex/regex_object.h"

namespace ch {
namespace {

// Each match has its own offset, even where the same bytes stand earlier in the text.
TEST(RegexSubMatchesTest, EqualMatchesKeepTheirOwnOffsets) {
  RegexObject regex;
  ASSERT_TRUE(regex.Create("a", "aa", false, true, true));
  const std::vector<FoundMatch> expected = {{"a", 0}, {"a", 1}};
  EXPECT_EQ(FoundMatches(regex), expected);
}

TEST(RegexSubMatchesTest, OffsetsCountBytesOfDoubleByteCharacters) {
  // 中文 before the match: four bytes, two characters.
  RegexObject regex;
  ASSERT_TRUE(regex.Create("b+",
                           "\xd6\xd0\xce\xc4"
                           "bb"));
  // The offset is 4, a count of bytes, not 2, the number of characters before the match.
  const std::vector<FoundMatch> expected = {{"bb", 4}};
  EXPECT_EQ(FoundMatches(regex), expected);
}

struct GroupCase {
  const char* name;
  int matchIndex;
  int subIndex;
  FoundMatch group;
};

TEST(RegexSubMatchesTest, GroupsHaveTheirOwnTextAndOffset) {
  RegexObject regex;
  // In "x=1 yy=,z=3", match 1 is "x=1" at 0. Match 2 is "y=" at 5, because \w takes only the y
  // just before "=". Match 3 is "z=3" at 8, with its digit at 10.
  ASSERT_TRUE(regex.Create("(\\w)=(\\d)?", "x=1 yy=,z=3"));
  ASSERT_EQ(regex.MatchCount(), 3);
  EXPECT_EQ(regex.SubMatchCount(), 2);
  const std::vector<GroupCase> cases = {
      {"first group of match 1", 1, 1, {"x", 0}},   {"second group of match 1", 1, 2, {"1", 2}},
      {"first group of match 2", 2, 1, {"y", 5}},   {"group that took no part", 2, 2, {"", -1}},
      {"second group of match 3", 3, 2, {"3", 10}},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    FoundMatch found;
    found.text = regex.SubMatchText(c.matchIndex, c.subIndex, &found.position).ToStdString();
    EXPECT_EQ(found, c.group);
    // The call without a position argument gives the same text.
    EXPECT_EQ(regex.SubMatchText(c.matchIndex, c.subIndex).ToStdString(), c.group.text);
  }
}

TEST(RegexSubMatchesTest, EmptyGroupThatTookPartHasItsOffset) {
  RegexObject regex;
  // b* matched nothing in "xac" but still took part, so it gets offset 2, where "c" begins. Only a
  // group that took no part gets -1.
  ASSERT_TRUE(regex.Create("a(b*)c", "xac"));
  int position = -2;
  EXPECT_TRUE(regex.SubMatchText(1, 1, &position).IsEmpty());
  EXPECT_EQ(position, 2);
}

struct CountCase {
  const char* name;
  const char* pattern;
  const char* text;
  int groups;
};

TEST(RegexSubMatchesTest, CountIsThePatternsGroupsWhenSomethingMatched) {
  // Only capturing groups count, named ones included and (?:...) not. The count is 0 whenever
  // nothing matched, whatever the pattern holds.
  const std::vector<CountCase> cases = {
      {"two groups, matched", "(a)(b)?", "a", 2},
      {"two groups, no match", "(a)(b)", "xyz", 0},
      {"no group", "ab", "ab", 0},
      {"named and non-capturing", "(?<first>a)(?:b)(c)", "abc", 2},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    ASSERT_TRUE(regex.Create(c.pattern, c.text));
    EXPECT_EQ(regex.SubMatchCount(), c.groups);
  }
}

}  // namespace
}  // namespace ch
