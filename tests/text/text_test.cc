/*
 * Checks the Text value type itself: absent versus present empty, and the rule that operations
 * yielding an empty text give absent. It also covers truncation at the first zero byte, copies
 * that stay independent, and byte-exact equality.
 */
#include "text/text.h"

#include <gtest/gtest.h>

namespace ch {
namespace {

using namespace std::string_view_literals;

TEST(TextTest, AbsentAndPresentEmptyReadAlikeButDifferAsCStrings) {
  const Text absent;
  const Text empty("");
  EXPECT_TRUE(absent.IsAbsent());
  EXPECT_FALSE(empty.IsAbsent());
  EXPECT_EQ(absent.CStr(), nullptr);
  ASSERT_NE(empty.CStr(), nullptr);
  EXPECT_STREQ(empty.CStr(), "");
  // Equality compares bytes only, so absent and present empty are equal even though their CStr()
  // results differ.
  EXPECT_TRUE(TextEquals(absent, empty));
  EXPECT_TRUE(TextEquals(absent, Text()));
  EXPECT_EQ(TextLength(absent), 0);
  EXPECT_TRUE(Text(static_cast<const char*>(nullptr)).IsAbsent());
  EXPECT_FALSE(Text::Present("").IsAbsent());
}

TEST(TextTest, EmptyResultsAreAbsent) {
  const Text present("abc");
  EXPECT_TRUE(TextLeft(present, 0).IsAbsent());
  EXPECT_TRUE(TrimText(Text("  ")).IsAbsent());
  EXPECT_TRUE(LowerText(Text("")).IsAbsent());
  EXPECT_TRUE(RemoveSpaces(Text("")).IsAbsent());
  // An empty text makes ReplaceText return an unchanged copy, and that copy, being empty, comes
  // back absent.
  EXPECT_TRUE(ReplaceText(Text(""), "a", std::nullopt, {}, {}, true).IsAbsent());
  EXPECT_TRUE(TextBetween(Text(""), "", "").IsAbsent());
}

TEST(TextTest, HoldsNoZeroByte) {
  // The sv literal keeps the zero byte inside the view; a plain literal would already stop at the
  // zero as a C string and test nothing.
  EXPECT_EQ(Text("ab\0cd"sv).View(), "ab");
  Text text("x");
  text.Append("y\0z"sv);
  EXPECT_EQ(text.View(), "xy");
}

TEST(TextTest, CopiesOwnTheirBytes) {
  Text original("ab");
  const Text copy = original;
  original.Append("c");
  EXPECT_EQ(copy.View(), "ab");
  EXPECT_EQ(original.View(), "abc");
}

TEST(TextTest, AppendMakesPresent) {
  Text text;
  // Appending no bytes still makes the text present, so CStr() turns from nullptr into "".
  text.Append("");
  EXPECT_FALSE(text.IsAbsent());
  EXPECT_STREQ(text.CStr(), "");
}

TEST(TextTest, EqualityIsByteExact) {
  EXPECT_TRUE(TextEquals("abc", "abc"));
  EXPECT_FALSE(TextEquals("abc", "ABC"));
  EXPECT_FALSE(TextEquals("ab", "abc"));
}

}  // namespace
}  // namespace ch
