/*
 * Table-driven checks of FindText, FindTextReverse and TextBetween against the rules in text.h.
 * The rows cover clamped out-of-range starts, empty subs, case folding limited to ASCII letters,
 * and double-byte stepping, where a byte of 0x80 or more takes the next byte with it. Each row
 * runs under SCOPED_TRACE with its name, so a failure names its row.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "gbk_samples.h"
#include "text/text.h"

namespace ch {
namespace {

using samples::kCourse;

// One row for either search. A disengaged start means the argument is omitted, and expected is a
// 1-based position or -1.
struct FindCase {
  const char* name;
  const char* text;
  const char* sub;
  std::optional<int> start;
  bool ignoreCase;
  int expected;
};

// Worked stepping: for B0 A1 B0 A1 from start 2, byte 2 is a lead, so (A1 B0) is a pair starting
// at 2 and matches there. From byte 1 the pairs are (B0 A1)(B0 A1), so the same bytes straddle and
// give -1.
TEST(FindTextTest, Cases) {
  const FindCase cases[] = {
      {"plain hit", "abcabc", "ca", std::nullopt, false, 3},
      {"miss", "abcabc", "cb", std::nullopt, false, -1},
      {"empty sub in a non-empty text", "abc", "", std::nullopt, false, 1},
      {"empty sub in an empty text", "", "", std::nullopt, false, -1},
      {"empty sub from a later start is still 1", "abc", "", 3, false, 1},
      {"empty sub from past the end", "abc", "", 4, false, -1},
      {"start past the end", "abc", "a", 4, false, -1},
      {"start of -5 as from 1", "abc", "a", -5, false, 1},
      {"start of 0 as from 1", "abc", "a", 0, false, 1},
      {"start INT_MIN", "abc", "c", INT_MIN, false, 3},
      {"start INT_MAX", "abc", "c", INT_MAX, false, -1},
      {"from a later start", "abcabc", "abc", 2, false, 4},
      {"sub longer than the text", "ab", "abc", std::nullopt, false, -1},
      {"a match reaching the end", "abc", "bc", std::nullopt, false, 2},
      {"case-sensitive by default", "aBc", "b", std::nullopt, false, -1},
      {"ignoring case", "aBc", "b", std::nullopt, true, 2},
      {"ignoring case, upper sub", "abc", "BC", std::nullopt, true, 2},
      {"no folding beyond ASCII letters", "a@c", "`", std::nullopt, true, -1},
      {"bytes straddling two characters", kCourse, "\xce\xb3", std::nullopt, false, -1},
      {"a whole character", kCourse, "\xb3\xcc", std::nullopt, false, 3},
      {"trail byte '<' is no marker", "\x81<a<", "<", std::nullopt, false, 4},
      {"trail byte '\"' is no marker", "\x81\"x", "\"", std::nullopt, false, -1},
      {"trail byte 'a' is no letter",
       "\xb0"
       "a"
       "a",
       "a", std::nullopt, false, 3},
      {"trail 'A' folds but is skipped",
       "\xb0"
       "A"
       "a",
       "a", std::nullopt, true, 3},
      {"pairs counted from the start position", "\xb0\xa1\xb0\xa1", "\xa1\xb0", 2, false, 2},
      {"the same bytes from byte 1 straddle", "\xb0\xa1\xb0\xa1", "\xa1\xb0", 1, false, -1},
      {"a lone lead byte at the end is compared", "ab\x81", "\x81", std::nullopt, false, 3},
      {"a match ending in the lone lead byte", "ab\x81", "b\x81", std::nullopt, false, 2},
      {"0x80 is a lead byte",
       "\x80"
       "a"
       "a",
       "a", std::nullopt, false, 3},
      {"0xFF is a lead byte",
       "\xff"
       "a"
       "a",
       "a", std::nullopt, false, 3},
      {"a long run of pairs, odd offset", "\xb0\xb0\xb0\xb0\xb0\xb0\xb0\xb0x", "\xb0x",
       std::nullopt, false, -1},
      {"a long run of pairs, even offset", "\xb0\xb0\xb0\xb0\xb0\xb0x\xb0x", "\xb0x", std::nullopt,
       false, 8},
  };
  // For the long-run rows, eight B0 bytes pair as 1-2 through 7-8, so B0 x at byte 8 begins on a
  // trail byte and is missed. With six B0 bytes and then x, the B0 at byte 8 starts a pair and
  // matches.
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindText(c.text, c.sub, c.start, c.ignoreCase), c.expected);
  }
}

// Text() is the absent text and searches as "". So an empty sub in "abc" gives 1, as in the table,
// and anything searched in an absent text gives -1.
TEST(FindTextTest, AbsentTextsReadAsEmpty) {
  EXPECT_EQ(FindText(Text(), Text()), -1);
  EXPECT_EQ(FindText("abc", Text()), 1);
  EXPECT_EQ(FindText(Text(), "a"), -1);
}

// Reverse search only counts a match lying wholly within bytes 1 .. start-1. With start 6, "abc"
// at 4 would need byte 6, so only the match at 1 remains; start 7 admits it.
TEST(FindTextReverseTest, Cases) {
  const FindCase cases[] = {
      {"start omitted", "abcabc", "abc", std::nullopt, false, 4},
      {"start 6 leaves only the first", "abcabc", "abc", 6, false, 1},
      {"start 7 includes the last", "abcabc", "abc", 7, false, 4},
      {"start 1", "abcabc", "abc", 1, false, -1},
      {"start 0", "abcabc", "a", 0, false, -1},
      {"start INT_MIN", "abcabc", "a", INT_MIN, false, -1},
      {"start INT_MAX", "abcabc", "a", INT_MAX, false, 4},
      {"empty sub", "abc", "", std::nullopt, false, 1},
      {"empty sub, start 1", "abc", "", 1, false, -1},
      {"empty sub, empty text", "", "", std::nullopt, false, -1},
      {"ignoring case", "abcABC", "abc", std::nullopt, true, 4},
      {"case-sensitive", "abcABC", "abc", std::nullopt, false, 1},
      {"straddling bytes", kCourse, "\xce\xb3", std::nullopt, false, -1},
      {"pairs counted from byte 1", "x\xb0<<", "<", std::nullopt, false, 4},
      {"trail byte '<' only", "x\xb0<", "<", std::nullopt, false, -1},
      {"lone lead byte at the end", "a\x81", "\x81", std::nullopt, false, 2},
      {"trail 'a' behind 0xFF",
       "\xff"
       "a",
       "a", std::nullopt, false, -1},
  };
  // In "x\xb0<<" pairs are walked from byte 1: x, then (B0 <) as one pair, then the lone < at 4.
  // So only position 4 is a boundary, and "x\xb0<" has none.
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindTextReverse(c.text, c.sub, c.start, c.ignoreCase), c.expected);
  }
}

// One TextBetween row; the markers are C strings that convert to Text at the call.
struct BetweenCase {
  const char* name;
  const char* text;
  const char* startMarker;
  const char* endMarker;
  const char* expected;  // nullptr: absent
};

// Worked row: "abc]d" with "[[[" gives P = -1 and L = 3, so the end search starts at byte 2 and
// finds Q = 4. TextMid then takes 4 + 1 - 3 = 2 bytes from byte 2, giving "bc". With "a]c]d", Q =
// 2 gives 0 bytes, so the result is absent.
TEST(TextBetweenTest, Cases) {
  const BetweenCase cases[] = {
      {"both markers", "x[ab]y", "[", "]", "ab"},
      {"markers that touch", "x[]y", "[", "]", nullptr},
      {"no end marker", "x[ab", "[", "]", nullptr},
      {"end marker only before the start marker", "]x[ab", "[", "]", nullptr},
      {"missing two-byte start marker cuts from byte 1", "abc]d", "[[", "]", "abc"},
      {"missing three-byte start marker cuts from byte 2", "abc]d", "[[[", "]", "bc"},
      {"missing start marker, end marker at byte L - 1", "a]c]d", "[[[", "]", nullptr},
      {"missing start marker of one byte", "abc]d", "[", "]", nullptr},
      {"empty start marker", "abc]d", "", "]", "abc"},
      {"empty start marker, empty text", "", "", "]", nullptr},
      {"empty end marker", "x[ab]y", "[", "", nullptr},
      {"longer markers", "<td>ab</td>", "<td>", "</td>", "ab"},
      {"GBK markers", "\xbf\xce\xb3\xcc\xc1\xd0\xb1\xed<a></table>", "\xc1\xd0\xb1\xed", "</table>",
       "<a>"},
      {"a '[' inside a pair is no marker", "\x81[x[ab]", "[", "]", "ab"},
      {"a ']' inside a pair is no marker", "[a\x81]b]", "[", "]", "a\x81]b"},
  };
  // In "[a\x81]b]" the 81 ] bytes form one pair, so the end search from byte 2 skips them and
  // stops at the ] on byte 6. That leaves bytes 2 to 5.
  for (const BetweenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Text result = TextBetween(c.text, c.startMarker, c.endMarker);
    // Absence is checked on its own, because View() of an absent text is "" and could not tell it
    // apart from an empty result.
    if (c.expected == nullptr) {
      EXPECT_TRUE(result.IsAbsent());
    } else {
      EXPECT_EQ(result.View(), c.expected);
    }
  }
}

}  // namespace
}  // namespace ch
