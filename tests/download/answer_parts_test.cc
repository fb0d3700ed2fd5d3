// The small readers behind the answer checks: Content-Range values, the segment size bound, and
// libav's messages escaped on their way to the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "av_holders.h"
#include "content_range.h"
#include "libav_log.h"
#include "segment_size_bound.h"
#include "temp_directory.h"

namespace ch {
namespace {

TEST(ContentRangeTest, ReadsBothFormsAndNothingElse) {
  struct Case {
    const char* value;
    std::optional<uint64_t> first;
    std::optional<uint64_t> last;
    std::optional<uint64_t> total;
    bool valid;
  };
  const Case cases[] = {
      {"bytes 0-99/1000", 0, 99, 1000, true},
      {"bytes 100-199/*", 100, 199, std::nullopt, true},
      {"bytes */1000", std::nullopt, std::nullopt, 1000, true},
      {"bytes 999-999/1000", 999, 999, 1000, true},
      {"bytes 0-1000/1000", {}, {}, {}, false},  // past the end
      {"bytes 5-4/10", {}, {}, {}, false},
      {"bytes */*", {}, {}, {}, false},
      {"bytes -5/10", {}, {}, {}, false},
      {"items 0-9/10", {}, {}, {}, false},
      {"bytes 0-9", {}, {}, {}, false},
      {"", {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<ContentRange> range = ParseContentRange(c.value);
    ASSERT_EQ(range.has_value(), c.valid);
    if (range) {
      EXPECT_EQ(range->first, c.first);
      EXPECT_EQ(range->last, c.last);
      EXPECT_EQ(range->total, c.total);
    }
  }
}

TEST(SegmentSizeBoundTest, SixteenTimesTheMedianOrTwoGibibytes) {
  SegmentSizeBound bound;
  EXPECT_EQ(bound.Limit(), 2ull << 30);  // nothing to go by yet
  for (const uint64_t size : {1000, 3000, 2000, 9000000, 2500}) {
    bound.Add(size);
  }
  EXPECT_EQ(bound.Limit(), 16u * 2500);  // one huge segment does not move the median far
  SegmentSizeBound large;
  large.Add(1ull << 30);
  EXPECT_EQ(large.Limit(), 2ull << 30);
}

TEST(LibavLogTest, ControlBytesAreEscaped) {
  EXPECT_EQ(EscapeControlBytes("plain text\n"), "plain text\n");
  EXPECT_EQ(EscapeControlBytes("a\x1b[31mred\x7f\r\t"), "a\\x1b[31mred\\x7f\\x0d\\x09");
  EXPECT_EQ(EscapeControlBytes(std::string("nul\0x", 5)), "nul\\x00x");

  // A message through libav itself, as a demuxer would write one quoting a file's bytes.
  InstallLibavLog();
  const TempDirectory folder;
  const std::filesystem::path captured = folder.Path() / "stderr";
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  FILE* file = std::fopen(captured.c_str(), "w");
  ASSERT_NE(file, nullptr);
  dup2(fileno(file), STDERR_FILENO);
  av_log(nullptr, AV_LOG_ERROR, "title \x1b]0;owned\x07 here\n");
  av_log(nullptr, AV_LOG_INFO, "below the level\n");
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::fclose(file);
  FILE* read = std::fopen(captured.c_str(), "r");
  char text[256] = {};
  const size_t got = std::fread(text, 1, sizeof text - 1, read);
  std::fclose(read);
  EXPECT_EQ(std::string(text, got), "title \\x1b]0;owned\\x07 here\n");
}

}  // namespace
}  // namespace ch
