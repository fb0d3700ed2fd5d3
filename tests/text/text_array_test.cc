/*
 * Checks TextArray's 1-based bounds checks, which throw RuntimeError carrying a code and message.
 * It also checks that appending keeps order, keeps absent elements absent and stores copies.
 * CheckCodeOf turns a throw into its code, so table rows can compare plain ints.
 */
#include "text/text_array.h"

#include <gtest/gtest.h>

#include <climits>

#include "text/runtime_error.h"

namespace ch {
namespace {

// Reads element `index` and gives the code of the failed check, or -1 when the read passed.
int CheckCodeOf(const TextArray& array, int index) {
  try {
    // The element is discarded; only whether At throws matters.
    array.At(index);
    return -1;
  } catch (const RuntimeError& error) {
    return error.Code();
  }
}

class TextArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    three_.Append(Text("a"));
    three_.Append(Text(""));
    three_.Append(Text("c"));
  }
  TextArray empty_;
  TextArray three_;
};

// For an empty array, index 0 is both below 1 and above the count of 0. The expected
// kIndexBelowOne shows that the lower bound is checked first.
TEST_F(TextArrayTest, IndexChecksLowerBoundFirst) {
  const struct {
    const char* name;
    // A reference to a fixture member. The table lives only inside the test body, which the
    // fixture outlives.
    const TextArray& array;
    int index;
    int code;
  } cases[] = {
      {"element 0 of an empty array", empty_, 0, kIndexBelowOne},
      {"element 1 of an empty array", empty_, 1, kIndexAboveCount},
      {"element INT_MIN of an empty array", empty_, INT_MIN, kIndexBelowOne},
      {"element 0", three_, 0, kIndexBelowOne},
      {"a negative element", three_, -1, kIndexBelowOne},
      {"element INT_MIN", three_, INT_MIN, kIndexBelowOne},
      {"element n + 1", three_, 4, kIndexAboveCount},
      {"element INT_MAX", three_, INT_MAX, kIndexAboveCount},
      {"element 1", three_, 1, -1},
      {"element n", three_, 3, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckCodeOf(c.array, c.index), c.code);
  }
}

TEST_F(TextArrayTest, FailedChecksCarryTheirMessages) {
  try {
    empty_.At(0);
    // Reached only when At returns normally. FAIL() then returns from the test body, so the second
    // block does not run.
    FAIL() << "no check failed";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Message().View(), kIndexBelowOneMessage);
  }
  try {
    empty_.At(1);
    FAIL() << "no check failed";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Message().View(), kIndexAboveCountMessage);
  }
}

TEST_F(TextArrayTest, AppendKeepsOrderAndAbsence) {
  EXPECT_EQ(empty_.Size(), 0);
  ASSERT_EQ(three_.Size(), 3);
  EXPECT_EQ(three_.At(1).View(), "a");
  EXPECT_EQ(three_.At(2).View(), "");
  EXPECT_EQ(three_.At(3).View(), "c");
  TextArray array;
  // Text() is absent and Text("") is present; the array must keep the two apart.
  array.Append(Text());
  array.Append(Text(""));
  EXPECT_TRUE(array.At(1).IsAbsent());
  EXPECT_FALSE(array.At(2).IsAbsent());
}

TEST_F(TextArrayTest, ElementsAreCopies) {
  Text text("before");
  TextArray array;
  array.Append(text);
  text.Append(" after");
  EXPECT_EQ(array.At(1).View(), "before");
  // The copy is taken before the later append; its size staying 1 shows that the two arrays do not
  // share storage.
  const TextArray copy = array;
  array.Append(Text("more"));
  EXPECT_EQ(copy.Size(), 1);
}

}  // namespace
}  // namespace ch
