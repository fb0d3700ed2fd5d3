/*
 * Table-driven checks of ReplaceText: each ReplaceCase gives the text, the find string, an
 * optional replacement, an optional 1-based start and count, and case sensitivity, with the
 * expected text or nullptr for absent. Cases cover count and start limits, empty and absent
 * results, non-overlapping matches, and double-byte pairs whose bytes must not match on their own.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "text/text.h"

namespace ch {
namespace {

struct ReplaceCase {
  const char* name;
  const char* text;
  const char* find;
  // nullopt deletes each match: "aXbxc" with a case-sensitive x becomes "aXbc".
  std::optional<Text> replacement;
  std::optional<int> start;
  // nullopt, negative counts and counts beyond the number of matches replace every match, while 0
  // returns an unchanged copy.
  std::optional<int> count;
  bool caseSensitive;
  const char* expected;  // nullptr: absent
};

TEST(ReplaceTextTest, Cases) {
  const std::optional<Text> dash = Text("-");
  // Starts below 1 act as 1, and a start past the end copies the text. Pairing begins at the
  // start: in the case starting at 2, bytes 2 and 3 are read as one pair that equals find, so the
  // result keeps byte 1, then x, then byte 4. In "straddling bytes stay", find spans the end of
  // one character and the start of the next, so nothing matches.
  const ReplaceCase cases[] = {
      {"ignoring case", "aXbxc", "x", dash, {}, {}, false, "a-b-c"},
      {"case-sensitive", "aXbxc", "x", dash, {}, {}, true, "aXb-c"},
      {"count of 1", "aXbxc", "x", dash, {}, 1, false, "a-bxc"},
      {"replacement omitted", "aXbxc", "x", std::nullopt, {}, {}, true, "aXbc"},
      {"count of 0 gives a copy", "aXbxc", "x", dash, {}, 0, false, "aXbxc"},
      {"negative count replaces all", "xxx", "x", dash, {}, -1, true, "---"},
      {"count INT_MIN replaces all", "xxx", "x", dash, {}, INT_MIN, true, "---"},
      {"count INT_MAX", "xxx", "x", dash, {}, INT_MAX, true, "---"},
      {"from start 3", "xxxx", "x", dash, 3, {}, true, "xx--"},
      {"start 0 as from 1", "xx", "x", dash, 0, {}, true, "--"},
      {"start INT_MIN as from 1", "xx", "x", dash, INT_MIN, {}, true, "--"},
      {"start at the last byte", "xx", "x", dash, 2, {}, true, "x-"},
      {"start past the end gives a copy", "xx", "x", dash, 3, {}, true, "xx"},
      {"start INT_MAX gives a copy", "xx", "x", dash, INT_MAX, {}, true, "xx"},
      {"empty find gives a copy", "abc", "", dash, {}, {}, true, "abc"},
      {"empty text is absent", "", "x", dash, {}, {}, true, nullptr},
      {"everything replaced by nothing is absent", "xx", "x", std::nullopt, {}, {}, true, nullptr},
      {"matches do not overlap", "aaaa", "aa", Text("b"), {}, {}, true, "bb"},
      {"a longer replacement", "a,b", ",", Text("\r\n"), {}, {}, true, "a\r\nb"},
      {"trail byte 'a' stays",
       "\xb0"
       "aa",
       "a",
       Text("b"),
       {},
       {},
       true,
       "\xb0"
       "ab"},
      {"trail byte 'A' stays ignoring case",
       "\xb0"
       "Aa",
       "a",
       Text("b"),
       {},
       {},
       false,
       "\xb0"
       "Ab"},
      {"straddling bytes stay",
       "\xbf\xce\xb3\xcc",
       "\xce\xb3",
       Text("x"),
       {},
       {},
       true,
       "\xbf\xce\xb3\xcc"},
      {"pairs counted from the start position",
       "\xb0\xa1\xb0\xa1",
       "\xa1\xb0",
       Text("x"),
       2,
       {},
       true,
       "\xb0x\xa1"},
      {"a lone lead byte at the end", "a\x81", "\x81", Text("x"), {}, {}, true, "ax"},
      {"a match right after a pair", "\xb0\xb0x", "x", Text("y"), {}, {}, true, "\xb0\xb0y"},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Text result =
        ReplaceText(c.text, c.find, c.replacement, c.start, c.count, c.caseSensitive);
    if (c.expected == nullptr) {
      EXPECT_TRUE(result.IsAbsent());
    } else {
      EXPECT_FALSE(result.IsAbsent());
      EXPECT_EQ(result.View(), c.expected);
    }
  }
}

// The result is a new Text; text and find keep their bytes after the call.
TEST(ReplaceTextTest, LeavesItsArgumentsAlone) {
  const Text text("abc");
  const Text find("b");
  const std::optional<Text> with = Text("x");
  EXPECT_EQ(ReplaceText(text, find, with, {}, {}, true).View(), "axc");
  EXPECT_EQ(text.View(), "abc");
  EXPECT_EQ(find.View(), "b");
}

}  // namespace
}  // namespace ch
