/*
 * Tests conversions between numbers, codes and text: IntToText, TextToInt with full-width
 * characters and 32-bit wraparound, CharFromCode keeping only the low byte, and conversion between
 * ByteSet and Text, where a zero byte ends the text.
 */
#include <gtest/gtest.h>

#include <climits>

#include "text/text.h"

namespace ch {
namespace {

TEST(IntToTextTest, SignedDecimal) {
  const struct {
    int value;
    const char* expected;
  } cases[] = {{0, "0"}, {7, "7"}, {-12, "-12"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(IntToText(c.value).View(), c.expected);
  }
}

// TextToInt skips leading white space, takes at most one sign and then digits, stops at the first
// other byte and keeps only the low 32 bits. For example, 4294967297 is 2^32 + 1 and wraps to 1,
// while 2147483648 is 2^31, which as a signed 32-bit value is INT_MIN.
TEST(TextToIntTest, Cases) {
  const struct {
    const char* name;
    const char* text;
    int expected;
  } cases[] = {
      {"spaces, sign, digits, letters", "  -12abc", -12},
      {"no digits", "abc", 0},
      {"empty", "", 0},
      {"full-width digits", "\xa3\xb8\xa3\xb0", 80},
      {"full-width minus and digits", "\xa3\xad\xa3\xb5", -5},
      {"full-width space before digits",
       "\xa1\xa1"
       "42",
       42},
      {"wraps in 32 bits", "4294967297", 1},
      {"INT_MAX", "2147483647", INT_MAX},
      {"one above INT_MAX wraps to INT_MIN", "2147483648", INT_MIN},
      {"INT_MIN", "-2147483648", INT_MIN},
      {"one below INT_MIN wraps to INT_MAX", "-2147483649", INT_MAX},
      {"many digits", "99999999999999999999999999", -469762049},  // 10^26 - 1 modulo 2^32
      {"plus sign", "+7", 7},
      {"one sign only", "--7", 0},
      {"white space 0x09 to 0x0D", "\t\n\v\f\r9", 9},
      {"space after the sign stops", "- 9", 0},
      {"a pair that stays stops",
       "\xb0\xa1"
       "5",
       0},
      {"a pair with a digit as trail byte stops",
       "\x81"
       "5",
       0},
      {"full-width tilde is no digit",
       "\xa1\xab"
       "5",
       0},
      {"lone lead byte at the end", "7\xa3", 7},
      {"0xFF", "\xff", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextToInt(c.text), c.expected);
  }
}

// Only the low byte of the code counts: 0x141 becomes 0x41, "A"; -1 and INT_MAX both end in 0xFF;
// a low byte of zero, as in 0, 0x100 and INT_MIN, gives absent text.
TEST(CharFromCodeTest, LowByte) {
  EXPECT_TRUE(CharFromCode(0).IsAbsent());
  EXPECT_TRUE(CharFromCode(0x100).IsAbsent());
  EXPECT_TRUE(CharFromCode(INT_MIN).IsAbsent());
  EXPECT_EQ(CharFromCode(0x141).View(), "A");
  EXPECT_EQ(CharFromCode(-1).View(), "\xff");
  EXPECT_EQ(CharFromCode(INT_MAX).View(), "\xff");
}

// The bytes of the Text are taken without a terminating zero, and empty or absent text gives an
// absent ByteSet.
TEST(TextToBytesTest, BytesWithoutTerminator) {
  EXPECT_TRUE(TextToBytes(Text("")).IsAbsent());
  EXPECT_TRUE(TextToBytes(Text()).IsAbsent());
  EXPECT_EQ(TextToBytes(Text("ab")).View(), "ab");
}

// Bytes up to the first zero become the text, so a leading zero gives absent text, while bytes of
// 0x80 and above pass unchanged.
TEST(BytesToTextTest, StopsAtTheFirstZero) {
  using namespace std::string_view_literals;
  EXPECT_EQ(BytesToText(ByteSet("AB\0C"sv)).View(), "AB");
  EXPECT_TRUE(BytesToText(ByteSet("\0C"sv)).IsAbsent());
  EXPECT_TRUE(BytesToText(ByteSet()).IsAbsent());
  EXPECT_EQ(BytesToText(ByteSet("\xff\x80"sv)).View(), "\xff\x80");
}

TEST(BlankTextTest, Spaces) {
  EXPECT_EQ(BlankText(3).View(), "   ");
  EXPECT_EQ(BlankText(100).View(), std::string(100, ' '));
  EXPECT_TRUE(BlankText(0).IsAbsent());
  EXPECT_TRUE(BlankText(INT_MIN).IsAbsent());
}

// BitOr takes two or more ints, and the sign bit of INT_MIN is kept in the result.
TEST(BitOrTest, EveryBitTakesPart) {
  EXPECT_EQ(BitOr(5, 3), 7);
  EXPECT_EQ(BitOr(INT_MIN, 1), INT_MIN | 1);
  EXPECT_EQ(BitOr(1, 2, 4, 8), 15);
}

}  // namespace
}  // namespace ch
