/*
 * Checks byte-based cutting of Text: TextLength counts bytes, and TextLeft, TextRight and TextMid
 * count in bytes with 1-based positions, splitting double-byte characters without regard to their
 * boundaries. Results are gathered into CutCase rows first and checked together by ExpectCuts.
 */
#include <gtest/gtest.h>

#include <climits>

#include "gbk_samples.h"
#include "text/text.h"

namespace ch {
namespace {

struct CutCase {
  const char* name;
  Text result;
  const char* expected;  // nullptr: the absent text
};

// An absent result must be absent and a present one must be present and match expected; comparing
// View alone would not tell the two apart.
void ExpectCuts(const CutCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const CutCase& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.expected == nullptr) {
      EXPECT_TRUE(c.result.IsAbsent());
    } else {
      EXPECT_FALSE(c.result.IsAbsent());
      EXPECT_EQ(c.result.View(), c.expected);
    }
  }
}

TEST(TextLengthTest, CountsBytesAndAbsentIsZero) {
  EXPECT_EQ(TextLength(Text()), 0);
  EXPECT_EQ(TextLength(Text("")), 0);
  // kCourse holds two double-byte characters, so its length is 4 bytes, not 2.
  EXPECT_EQ(TextLength(Text(samples::kCourse)), 4);
}

TEST(CuttingTest, EdgeResults) {
  const Text abc("abc");
  const Text course(samples::kCourse);
  // Positions are 1-based: TextMid(abc, 2, 100) starts at b and is cut at the end, giving "bc",
  // while a start of 0 or past the length is absent. TextMid(abc, 3, INT_MAX) checks that start
  // plus length does not overflow.
  const CutCase cases[] = {
      {"left above the length gives the whole text", TextLeft(abc, 10), "abc"},
      {"left of 0 is absent", TextLeft(abc, 0), nullptr},
      {"left of a negative count is absent", TextLeft(abc, -1), nullptr},
      {"left of INT_MAX", TextLeft(abc, INT_MAX), "abc"},
      {"left of INT_MIN", TextLeft(abc, INT_MIN), nullptr},
      {"left of a present empty text is absent", TextLeft(Text(""), 3), nullptr},
      {"left by 1 splits a double-byte character", TextLeft(course, 1), "\xbf"},
      {"right above the length", TextRight(abc, 5), "abc"},
      {"right of 2", TextRight(abc, 2), "bc"},
      {"right of 0", TextRight(abc, 0), nullptr},
      {"right of INT_MIN", TextRight(abc, INT_MIN), nullptr},
      {"right of INT_MAX", TextRight(abc, INT_MAX), "abc"},
      {"right by 1 splits a double-byte character", TextRight(course, 1), "\xcc"},
      {"mid from 0 is absent", TextMid(abc, 0, 2), nullptr},
      {"mid from one past the end is absent", TextMid(abc, 4, 1), nullptr},
      {"mid reaching past the end is cut there", TextMid(abc, 2, 100), "bc"},
      {"mid of a negative length is absent", TextMid(abc, 2, -1), nullptr},
      {"mid of length 0 is absent", TextMid(abc, 2, 0), nullptr},
      {"mid from the last byte", TextMid(abc, 3, 1), "c"},
      {"mid from INT_MIN", TextMid(abc, INT_MIN, 5), nullptr},
      {"mid from INT_MAX", TextMid(abc, INT_MAX, INT_MAX), nullptr},
      {"mid from 1 for INT_MAX", TextMid(abc, 1, INT_MAX), "abc"},
      {"mid from 3 for INT_MAX does not overflow", TextMid(abc, 3, INT_MAX), "c"},
      {"mid for INT_MIN", TextMid(abc, 1, INT_MIN), nullptr},
      {"mid cuts raw bytes", TextMid(course, 2, 2), samples::kCourseMiddle},
  };
  ExpectCuts(cases, std::size(cases));
}

}  // namespace
}  // namespace ch
