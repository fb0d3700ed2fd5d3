/*
 * Table-driven checks of LowerText, TrimText and RemoveSpaces, plus a check that ConcatText stays
 * present. The rows focus on double-byte stepping: a byte of 0x80 or more is paired with the next
 * byte, so a trail byte in the letter or space range is left alone. A full-width space counts only
 * when it begins at a character boundary, and a lone lead byte at the end is kept.
 */
#include <gtest/gtest.h>

#include "gbk_samples.h"
#include "text/text.h"

namespace ch {
namespace {

struct TransformCase {
  const char* name;
  const char* text;
  const char* expected;  // nullptr: absent
};

// Takes a plain function pointer, so each operation is passed as &Name; the row's C string
// converts to Text at the call.
void ExpectTransform(Text (*operation)(const Text&), const TransformCase& c) {
  SCOPED_TRACE(c.name);
  const Text result = operation(c.text);
  if (c.expected == nullptr) {
    EXPECT_TRUE(result.IsAbsent());
  } else {
    // Presence is checked first, so that an absent result cannot satisfy a row expecting ""
    // through its empty View().
    EXPECT_FALSE(result.IsAbsent());
    EXPECT_EQ(result.View(), c.expected);
  }
}

// Worked row: in ABCDEFGH 81 ABCDEFGH 81, the first 81 pairs with the following A, so that A stays
// upper case. The final 81 is a lone lead byte at the end and is kept.
TEST(LowerTextTest, Cases) {
  const TransformCase cases[] = {
      {"letters", "AbC-XyZ@[`", "abc-xyz@[`"},
      {"empty is absent", "", nullptr},
      {"a trail byte in the letter range stays",
       "\xb0"
       "AB",
       "\xb0"
       "Ab"},
      {"a long ASCII stretch", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
       "abcdefghijklmnopqrstuvwxyz0123456789"},
      {"pairs between ASCII stretches",
       "ABCDEFGH\x81"
       "ABCDEFGH\x81",
       "abcdefgh\x81"
       "Abcdefgh\x81"},
      {"a lone lead byte at the end", "A\xff", "a\xff"},
      {"0x80 pairs", "\x80Q", "\x80Q"},
  };
  for (const TransformCase& c : cases) {
    ExpectTransform(&LowerText, c);
  }
}

// Worked rows: in a B0 A1 A1, B0 pairs with the first A1, which leaves a lone A1 at the end that
// is no space. In a B0 B0 A1 A1, the A1 A1 starts at a boundary, so it is a trailing full-width
// space and is trimmed.
TEST(TrimTextTest, Cases) {
  const TransformCase cases[] = {
      {"spaces at both ends", "  a b  ", "a b"},
      {"full-width spaces at both ends",
       "\xa1\xa1"
       " a\xa1\xa1"
       "b \xa1\xa1",
       "a\xa1\xa1"
       "b"},
      {"a trailing tab stays", " a\t", "a\t"},
      {"line breaks stay", "\r\na\r\n", "\r\na\r\n"},
      {"spaces only is absent", "   ", nullptr},
      {"full-width spaces only is absent", "\xa1\xa1\xa1\xa1", nullptr},
      {"empty is absent", "", nullptr},
      {"a space that is a trail byte stays", "a\x81 ", "a\x81 "},
      {"A1 A1 straddling two characters stays", "a\xb0\xa1\xa1", "a\xb0\xa1\xa1"},
      {"A1 A1 after a pair is a space", "a\xb0\xb0\xa1\xa1", "a\xb0\xb0"},
      {"a run broken by a character", "a  b  ", "a  b"},
      {"a lone lead byte at the end", "a \x81", "a \x81"},
      {"a lone A1 at the end", " a \xa1", "a \xa1"},
      {"leading A1 pair that is no space", "\xa1\xa2 ", "\xa1\xa2"},
  };
  for (const TransformCase& c : cases) {
    ExpectTransform(&TrimText, c);
  }
}

// In B0 A1 followed by a space and x, the A1 is the trail byte of a pair, so only the following
// 0x20 is removed. In "\xa1\xa2 " the A1 pairs with A2, which is no full-width space, so the pair
// stays.
TEST(RemoveSpacesTest, Cases) {
  const TransformCase cases[] = {
      {"spaces everywhere", " a b  c ", "abc"},
      {"full-width spaces",
       "a\xa1\xa1"
       "b",
       "ab"},
      {"tabs stay", "a\tb", "a\tb"},
      {"only spaces is absent", " \xa1\xa1 ", nullptr},
      {"a space that is a trail byte stays", "\x81 a b", "\x81 ab"},
      {"A1 A1 straddling two characters stays", "\xb0\xa1\xa1\xb0", "\xb0\xa1\xa1\xb0"},
      {"A1 as a trail byte, then a space", "\xb0\xa1 x", "\xb0\xa1x"},
      {"a lone A1 at the end", "a \xa1", "a\xa1"},
      {"an A1 pair that is no space", "\xa1\xa2 ", "\xa1\xa2"},
  };
  for (const TransformCase& c : cases) {
    ExpectTransform(&RemoveSpaces, c);
  }
}

// Two absent parts still give a present empty text, unlike every other operation. The second call
// mixes a Text, a literal, a string_view and an absent Text through ViewOf.
TEST(ConcatTextTest, AlwaysPresent) {
  const Text both = ConcatText(Text(), Text());
  EXPECT_FALSE(both.IsAbsent());
  ASSERT_NE(both.CStr(), nullptr);
  EXPECT_STREQ(both.CStr(), "");
  EXPECT_EQ(ConcatText(Text("a"), "b", std::string_view("c"), Text()).View(), "abc");
}

}  // namespace
}  // namespace ch
