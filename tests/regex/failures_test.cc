// Failures show as empty results: before any search, for a malformed pattern, for numbers out of
// range and for a search that reaches a limit.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "match_list.h"
#include "regex/regex_object.h"

namespace ch {
namespace {

// This is every query on an object with no matches. Counts are zero, and each position starts at 7
// and must come back as -1, which shows the call writes the out-parameter rather than leaving it
// untouched.
void ExpectNoMatches(const RegexObject& regex) {
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.SubMatchCount(), 0);
  int position = 7;
  EXPECT_TRUE(regex.MatchText(1, &position).IsEmpty());
  EXPECT_EQ(position, -1);
  EXPECT_TRUE(regex.SubMatchText(1, 1, &position).IsEmpty());
  EXPECT_EQ(position, -1);
}

TEST(RegexFailuresTest, QueriesBeforeAnyCreateGiveEmptyResults) {
  RegexObject regex;
  ExpectNoMatches(regex);
  EXPECT_TRUE(regex.GetPattern().IsEmpty());
  EXPECT_TRUE(regex.ReplaceMatches("x").IsEmpty());
  // Before any Create the searched text is absent, not merely empty.
  EXPECT_TRUE(regex.SearchedText().IsAbsent());
}

TEST(RegexFailuresTest, MalformedPatternFailsAndKeepsThePattern) {
  // Besides plain syntax errors, the list holds the (*UTF) and (*UCP) start options and a
  // variable-length lookbehind, which Create refuses as well.
  const std::vector<const char*> patterns = {"(",      "a)",      "[z-a]",   "*",
                                             "a{2,1}", "(*UTF)a", "(*UCP)a", "(?<=a+)b"};
  for (const char* pattern : patterns) {
    SCOPED_TRACE(pattern);
    RegexObject regex;
    EXPECT_FALSE(regex.Create(pattern, "a*b)"));
    ExpectNoMatches(regex);
    // A failed Create still keeps the pattern and the text it was given; only the matches are
    // empty.
    EXPECT_EQ(regex.GetPattern(), Text(pattern));
    EXPECT_EQ(regex.SearchedText(), Text("a*b)"));
    EXPECT_TRUE(regex.ReplaceMatches("x").IsEmpty());
  }
}

TEST(RegexFailuresTest, FailedCreateDropsTheEarlierMatches) {
  RegexObject regex;
  ASSERT_TRUE(regex.Create("a", "aaa"));
  ASSERT_EQ(regex.MatchCount(), 3);
  // The second Create on the same object fails, and the three matches of the first must no longer
  // be visible.
  EXPECT_FALSE(regex.Create("(", "aaa"));
  ExpectNoMatches(regex);
}

TEST(RegexFailuresTest, NumbersOutOfRangeGiveEmptyTextAndNoPosition) {
  RegexObject regex;
  ASSERT_TRUE(regex.Create("(a)(b)", "ab ab"));
  ASSERT_EQ(regex.MatchCount(), 2);
  // Match numbers start at 1, so with two matches 0 and 3 are both out of range. INT_MIN and
  // INT_MAX test the two ends of int.
  const std::vector<int> badMatches = {INT_MIN, -1, 0, 3, INT_MAX};
  for (int index : badMatches) {
    SCOPED_TRACE(index);
    int position = 7;
    EXPECT_TRUE(regex.MatchText(index, &position).IsEmpty());
    EXPECT_EQ(position, -1);
    EXPECT_TRUE(regex.SubMatchText(index, 1, &position).IsEmpty());
    EXPECT_EQ(position, -1);
  }
  // Group numbers also start at 1: with the two groups of "(a)(b)", only 1 and 2 are valid.
  const std::vector<int> badGroups = {INT_MIN, -1, 0, 3, INT_MAX};
  for (int group : badGroups) {
    SCOPED_TRACE(group);
    int position = 7;
    EXPECT_TRUE(regex.SubMatchText(1, group, &position).IsEmpty());
    EXPECT_EQ(position, -1);
  }
}

struct LimitCase {
  const char* name;
  const char* pattern;
  std::string text;
};

TEST(RegexFailuresTest, SearchReachingALimitFailsWithoutMatches) {
  // Nested repeats such as "(a+)+$" backtrack exponentially on a text that almost matches.
  // "(x|y)*z" over a million x's builds a deep backtracking stack, and the last pattern sets its
  // own match limit of 10.
  const std::vector<LimitCase> cases = {
      {"exponential backtracking", "(a+)+$", std::string(40, 'a') + "b"},
      {"nested repeats", "(x+x+)+[yz]", std::string(5000, 'x')},
      {"deep backtracking stack", "(x|y)*z", std::string(1'000'000, 'x')},
      {"pattern's own lower limit", "(*LIMIT_MATCH=10)<a href=.*?</a>",
       "<a href=" + std::string(1000, 'x') + "</a>"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    // Reaching a limit makes Create report failure, not success with fewer matches.
    EXPECT_FALSE(regex.Create(c.pattern, Text(c.text)));
    ExpectNoMatches(regex);
    EXPECT_TRUE(regex.ReplaceMatches("x").IsEmpty());
  }
}

}  // namespace
}  // namespace ch
