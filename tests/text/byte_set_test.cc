/*
 * Checks that ByteSet and its helpers act as byte buffers keeping embedded zero bytes, where
 * counts of zero or below give the absent set and counts above the length are cut to it.
 */
#include <gtest/gtest.h>

#include <climits>

#include "text/text.h"

namespace ch {
namespace {

using namespace std::string_view_literals;

TEST(ByteSetTest, HoldsZeroBytes) {
  const ByteSet bytes("a\0b"sv);
  EXPECT_EQ(BytesLength(bytes), 3);
  EXPECT_EQ(bytes.View(), "a\0b"sv);
  EXPECT_EQ(BytesLength(ByteSet()), 0);
}

TEST(ByteSetTest, BytesLeft) {
  const ByteSet bytes("a\0b"sv);
  EXPECT_EQ(BytesLeft(bytes, 2).View(), "a\0"sv);
  EXPECT_EQ(BytesLeft(bytes, INT_MAX).View(), "a\0b"sv);
  // Counts of zero and below, down to INT_MIN, give the absent set rather than a present empty
  // one.
  EXPECT_TRUE(BytesLeft(bytes, 0).IsAbsent());
  EXPECT_TRUE(BytesLeft(bytes, INT_MIN).IsAbsent());
  EXPECT_TRUE(BytesLeft(ByteSet(), 3).IsAbsent());
}

TEST(ByteSetTest, BlankBytes) {
  EXPECT_EQ(BlankBytes(3).View(), "\0\0\0"sv);
  EXPECT_EQ(BytesLength(BlankBytes(1000)), 1000);
  EXPECT_TRUE(BlankBytes(0).IsAbsent());
  EXPECT_TRUE(BlankBytes(INT_MIN).IsAbsent());
}

TEST(ByteSetTest, ConcatBytes) {
  EXPECT_TRUE(ConcatBytes(ByteSet(), ByteSet()).IsAbsent());
  // A present but empty set joined with an absent one is still absent: only the total length
  // decides.
  EXPECT_TRUE(ConcatBytes(ByteSet(""sv), ByteSet()).IsAbsent());
  EXPECT_EQ(ConcatBytes(ByteSet("a\0"sv), ByteSet(), ByteSet("b"sv)).View(), "a\0b"sv);
}

TEST(ByteSetTest, BytesEqual) {
  // The absent set equals a present empty one, yet a trailing zero byte makes "a" and "a\0"
  // differ.
  EXPECT_TRUE(BytesEqual(ByteSet(), ByteSet(""sv)));
  EXPECT_TRUE(BytesEqual(ByteSet("a\0b"sv), ByteSet("a\0b"sv)));
  EXPECT_FALSE(BytesEqual(ByteSet("a\0b"sv), ByteSet("a\0c"sv)));
  EXPECT_FALSE(BytesEqual(ByteSet("a"sv), ByteSet("a\0"sv)));
}

TEST(ByteSetTest, CopiesOwnTheirBytes) {
  ByteSet original("ab"sv);
  const ByteSet copy = original;
  // Appending to the original after the copy shows that the copy has its own storage.
  original.Append("c");
  EXPECT_EQ(copy.View(), "ab");
  EXPECT_EQ(original.View(), "abc");
}

}  // namespace
}  // namespace ch
