// ReplaceMatches: the searched text with the last search's matches replaced.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "regex/regex_object.h"

namespace ch {
namespace {

struct ReplaceCase {
  const char* name;
  const char* pattern;
  std::string text;
  std::optional<bool> global;
  const char* replacement;
  std::string replaced;
};

TEST(RegexReplaceTest, ReplacesTheMatchesOfTheLastSearch) {
  // 中文 (two double-byte characters)
  const std::string chinese = "\xd6\xd0\xce\xc4";
  const std::vector<ReplaceCase> cases = {
      {"global", "o", "foo boo", true, "0", "f00 b00"},
      {"first match only", "o", "foo boo", false, "0", "f0o boo"},
      {"global by default", "o", "foo", std::nullopt, "0", "f00"},
      {"no match leaves the text", "z", "foo", true, "0", "foo"},
      {"groups by number", "(\\w+)=(\\w+)", "a=1,b=2", true, "$2=$1", "1=a,2=b"},
      {"groups in braces", "(\\w)", "ab", true, "${1}1", "a1b1"},
      {"whole match", "b", "abc", true, "[$0]", "a[b]c"},
      {"named group", "(?<n>\\d)", "a1", true, "<${n}>", "a<1>"},
      {"dollar sign", "x", "axb", true, "$$", "a$b"},
      {"group that took no part", "a(z)?", "ab", true, "[$1]", "[]b"},
      {"two-digit group", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "abcdefghijk", true, "$11$1", "ka"},
      {"replaced by nothing", "o", "foo", true, "", "f"},
      {"everything replaced by nothing", ".", "ab", true, "", ""},
      {"empty matches stay between characters", "x*", chinese, true, "-", "-\xd6\xd0-\xce\xc4-"},
      {"unknown group", "(a)", "a", true, "$2", ""},
      {"lone dollar", "a", "a", true, "$", ""},
      {"unknown name", "a", "a", true, "${nope}", ""},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    // ignoreCase and multiline are on for every case; only global varies, and nullopt leaves it at
    // its default.
    ASSERT_TRUE(regex.Create(c.pattern, Text(c.text), true, true, c.global));
    EXPECT_EQ(regex.ReplaceMatches(c.replacement).ToStdString(), c.replaced);
  }
}

TEST(RegexReplaceTest, WorksOnTheLastCreateOnly) {
  RegexObject regex;
  EXPECT_TRUE(regex.ReplaceMatches("x").IsEmpty());
  ASSERT_TRUE(regex.Create("a", "banana"));
  EXPECT_EQ(regex.ReplaceMatches("o").ToStdString(), "bonono");
  // This Create turns global off, so only the first "n" becomes "m", and SearchedText still reads
  // "banana".
  ASSERT_TRUE(regex.Create("n", "banana", true, true, false));
  EXPECT_EQ(regex.ReplaceMatches("m").ToStdString(), "bamana");
  EXPECT_EQ(regex.SearchedText(), Text("banana"));
}

}  // namespace
}  // namespace ch
