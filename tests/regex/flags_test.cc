// How ignoreCase, multiline and global shape a search, and what '.' and '$' match.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "match_list.h"
#include "regex/regex_object.h"

namespace ch {
namespace {

struct FlagCase {
  const char* name;
  const char* pattern;
  std::string text;
  // std::nullopt leaves a flag at its default.
  std::optional<bool> ignoreCase;
  std::optional<bool> multiline;
  std::optional<bool> global;
  std::vector<std::string> matches;
};

void ExpectMatches(const FlagCase& c) {
  SCOPED_TRACE(c.name);
  RegexObject regex;
  EXPECT_TRUE(regex.Create(c.pattern, Text(c.text), c.ignoreCase, c.multiline, c.global));
  EXPECT_EQ(FoundTexts(regex), c.matches);
}

TEST(RegexFlagsTest, OmittedFlagsAreAllTrue) {
  RegexObject regex;
  // "^a." matches "AB" only by ignoring case, the later lines only through multiline, and all
  // three only through global, so each default is shown to be true.
  ASSERT_TRUE(regex.Create("^a.", "AB\nab\naC"));
  EXPECT_EQ(FoundTexts(regex), (std::vector<std::string>{"AB", "ab", "aC"}));
}

TEST(RegexFlagsTest, EachFlagDoesItsOwnPart) {
  const std::vector<FlagCase> cases = {
      {"case-sensitive", "ab", "AB ab aB", false, true, true, {"ab"}},
      {"ignore case folds ASCII", "ab", "AB ab aB", true, true, true, {"AB", "ab", "aB"}},
      {"ignore case leaves high bytes", "\xe0", "\xc0\xe0", true, true, true, {"\xe0"}},
      {"global off gives the first match", "a.", "a1 a2 a3", true, true, false, {"a1"}},
      {"global on gives every match", "a.", "a1 a2 a3", true, true, true, {"a1", "a2", "a3"}},
      {"no overlaps", "aa", "aaaaa", true, true, true, {"aa", "aa"}},
      {"multiline ^ at each line", "^x", "x\nx\r\nx", false, true, true, {"x", "x", "x"}},
      {"multiline $ at each line feed", "y$", "y\ny\r\ny", false, true, true, {"y", "y"}},
      {"no multiline: ^ at the start only", "^x", "x\nx", false, false, true, {"x"}},
      {"no multiline: $ at the very end only", "y$", "y\ny\n", false, false, true, {}},
      {"no multiline: $ at the end", "y$", "y\ny", false, false, true, {"y"}},
  };
  for (const FlagCase& c : cases) {
    ExpectMatches(c);
  }
}

TEST(RegexFlagsTest, DotMatchesEveryByteButALineFeedUnderAnyFlags) {
  // The text holds a carriage return, a line feed and two high bytes. Only the line feed splits
  // the matches of ".+", giving "a\rb" and "c\x80\xff".
  const std::string text = "a\rb\nc\x80\xff";
  for (bool ignoreCase : {false, true}) {
    for (bool multiline : {false, true}) {
      ExpectMatches({"dot", ".+", text, ignoreCase, multiline, true, {"a\rb", "c\x80\xff"}});
      // The (?s) option in the pattern lets '.' match the line feed as well, so one match covers
      // the whole text.
      ExpectMatches({"(?s) still works", "(?s).+", text, ignoreCase, multiline, true, {text}});
    }
  }
}

}  // namespace
}  // namespace ch
