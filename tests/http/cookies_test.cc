/*
 * Tests the cookie text helpers by their results. MergeCookies returns the merged text and also
 * leaves it in its first argument. Its second argument is rewritten with ";" and no space between
 * items. The merge puts the response's items first, then each earlier item whose name the response
 * did not set, and drops any item whose value is "deleted". CookieName and HasCookieName match
 * names exactly. JoinDistinct keeps the first copy of each piece, and FindInTextArray counts
 * positions from 1.
 */
#include "http/cookies.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

namespace ch {
namespace {

// 啊 followed by a full-width space, and 啊 followed by “ (whose bytes A1 A1 straddle the two).
constexpr char kFullWidthSpaceAfterGbk[] = "k=\xb0\xa1\xa1\xa1x";
constexpr char kGbkWithoutFullWidthSpace[] = "k=\xb0\xa1x";
constexpr char kStraddlingSpaceBytes[] = "k=\xb0\xa1\xa1\xb0";

// Builds a TextArray holding the given literals in the order given.
TextArray Items(std::initializer_list<const char*> texts) {
  TextArray items;
  for (const char* text : texts) {
    items.Append(text);
  }
  return items;
}

// merged is checked twice: as the returned text and as oldCookies after the call; newAfter is what
// newCookies holds afterwards.
struct MergeCase {
  const char* name;
  const char* oldCookies;
  const char* newCookies;
  std::string_view merged;
  std::string_view newAfter;
};

TEST(MergeCookiesTest, MergesByName) {
  // In "repeated names" a repeated new item appears once and only the first old x survives, but
  // "a=1; a=2" keeps both values because the two items differ. Spaces inside values vanish ("hello
  // world" becomes "helloworld"). An empty item between two separators stays as "; ; ". The
  // full-width space is removed only where its bytes form one character; in kStraddlingSpaceBytes
  // the same two bytes belong to two characters, so the text comes back unchanged.
  const MergeCase cases[] = {
      {"new value wins", "a=0; c=3", "a=1; b=2", "a=1; b=2; c=3", "a=1;b=2"},
      {"deleted by the response", "a=0; c=3", "a=deleted", "c=3", "a=deleted"},
      {"both empty", "", "", "", ""},
      {"repeated names", "x=1; x=2; y=3", "y=4; y=4; z=5", "y=4; z=5; x=1", "y=4;y=4;z=5"},
      {"bare word deleted", "flag; a=1", "flag=deleted", "a=1", "flag=deleted"},
      {"spaces inside values", "k=hello world", "k2=x 2", "k2=x2; k=helloworld", "k2=x2"},
      {"empty item kept", "a=1;;b=2", "", "a=1; ; b=2", ""},
      {"new name twice with other values", "", "a=1; a=2", "a=1; a=2", "a=1;a=2"},
      {"deletion marker among the old", "a=1; b=deleted", "", "a=1", ""},
      {"full-width space", kFullWidthSpaceAfterGbk, "", kGbkWithoutFullWidthSpace, ""},
      {"space bytes across two characters", kStraddlingSpaceBytes, "", kStraddlingSpaceBytes, ""},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Text oldCookies = c.oldCookies;
    Text newCookies = c.newCookies;
    // Both inputs are non-const because MergeCookies rewrites them.
    const Text merged = MergeCookies(oldCookies, newCookies);
    EXPECT_EQ(merged.View(), c.merged);
    EXPECT_EQ(oldCookies.View(), c.merged);
    EXPECT_EQ(newCookies.View(), c.newAfter);
  }
}

// The name is the trimmed text before the first '='; with no '=' it is the whole trimmed item, and
// "=x" gives an empty name.
TEST(CookieNameTest, TakesTrimmedTextBeforeFirstEquals) {
  const struct {
    const char* item;
    std::string_view name;
  } cases[] = {{" sid = 42", "sid"}, {"secure", "secure"}, {"=x", ""}, {"a=b=c", "a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(CookieName(c.item).View(), c.name);
  }
}

// The stored item's name is trimmed before comparing, but the name asked for is not, so " sid "
// never matches; letter case counts.
TEST(HasCookieNameTest, ComparesNamesExactly) {
  const TextArray items = Items({" sid = 1", "secure"});
  EXPECT_TRUE(HasCookieName(items, "sid"));
  EXPECT_TRUE(HasCookieName(items, "secure"));
  EXPECT_FALSE(HasCookieName(items, "SID"));
  EXPECT_FALSE(HasCookieName(items, " sid "));
  EXPECT_FALSE(HasCookieName(TextArray(), ""));
}

// A separator at the very end adds no empty piece, yet an empty piece between two separators is
// kept once: "a,,a," gives the pieces a and "", joined as "a,". An empty separator leaves the
// whole text as one piece.
TEST(JoinDistinctTest, DropsRepeatedPieces) {
  const struct {
    const char* name;
    const char* source;
    const char* separator;
    std::string_view expected;
  } cases[] = {
      {"repeats", "a; b; a; c; b", "; ", "a; b; c"},
      {"empty", "", "; ", ""},
      {"one piece", "a", "; ", "a"},
      {"trailing separator", "a; b; ", "; ", "a; b"},
      {"empty piece kept once", "a,,a,", ",", "a,"},
      {"empty separator", "a;a", "", "a;a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JoinDistinct(c.source, c.separator).View(), c.expected);
  }
}

// Positions start at 1 and -1 means not found, so the second "a" of {"a","b","a"} is never
// reported.
TEST(FindInTextArrayTest, GivesFirstEqualElement) {
  EXPECT_EQ(FindInTextArray(TextArray(), "a"), -1);
  const TextArray items = Items({"a", "b", "a"});
  EXPECT_EQ(FindInTextArray(items, "a"), 1);
  EXPECT_EQ(FindInTextArray(items, "b"), 2);
  EXPECT_EQ(FindInTextArray(items, "A"), -1);
  TextArray withAbsent = Items({"a"});
  // An absent Text element compares equal to "", found at position 2.
  withAbsent.Append(Text());
  EXPECT_EQ(FindInTextArray(withAbsent, ""), 2);
}

}  // namespace
}  // namespace ch
