// GBK byte sequences shared by the text tests.
#pragma once

namespace ch::samples {

// 课程 (course): BF CE B3 CC.
inline constexpr char kCourse[] = "\xbf\xce\xb3\xcc";
// The two middle bytes of 课程, which straddle its two characters.
inline constexpr char kCourseMiddle[] = "\xce\xb3";
// A full-width space.
inline constexpr char kWideSpace[] = "\xa1\xa1";
// Pairs whose second byte is an ASCII marker byte: a lead byte swallows the byte after it.
inline constexpr char kLeadThenLess[] = "\x81<";
inline constexpr char kLeadThenComma[] = "\x81,";
inline constexpr char kLeadThenBracket[] = "\x81[";
inline constexpr char kLeadThenQuote[] = "\x81\"";
inline constexpr char kLeadThenA[] =
    "\xb0"
    "a";

}  // namespace ch::samples
