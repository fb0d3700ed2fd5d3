/*
 * Checks LessonFileName, which builds a lesson's file name from its number and a GBK title, and
 * DerivedFileName, which wraps a name in a prefix and suffix. The cases trace how a title is made
 * into a single safe folder entry and where copy numbers and extensions go. They also check that
 * both functions stay within kMaxFileNameBytes, cutting only between UTF-8 characters.
 */
#include "download/lesson_file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "text/gbk_codec.h"

namespace ch {
namespace {

TEST(LessonFileNameTest, NamesFromTitles) {
  struct Case {
    const char* name;
    int number;
    std::string gbkTitle;
    const char* expected;
  };
  // Titles are decoded from GBK to UTF-8. A slash, control byte or NUL each becomes '_', leading
  // dots and trailing spaces are dropped, and a title left empty also drops the space after the
  // number. A byte that is not GBK becomes U+FFFD (EF BF BD). In the controls case the literal is
  // split so that \x7f and the e after it are not read as one escape, which gives 10 bytes.
  const Case cases[] = {
      {"plain", 3, Utf8ToGbk("巴洛克时期的歌剧"), "第3课 巴洛克时期的歌剧.mp4"},
      {"empty", 12, "", "第12课.mp4"},
      {"only dots and spaces", 1, " .. ", "第1课.mp4"},
      {"slashes", 2, "AC/DC/live", "第2课 AC_DC_live.mp4"},
      {"parent folders", 4, "../../x", "第4课 _.._x.mp4"},
      {"absolute path", 5, "/etc/passwd", "第5课 _etc_passwd.mp4"},
      {"a dot", 6, ".", "第6课.mp4"},
      {"hidden-looking", 7, ".bashrc", "第7课 bashrc.mp4"},
      {"controls", 8,
       std::string("a\tb\nc\rd\x7f"
                   "e\x01",
                   10),
       "第8课 a_b_c_d_e_.mp4"},
      {"nul", 9, std::string("a\0b", 3), "第9课 a_b.mp4"},
      {"trailing spaces", 10, "title   ", "第10课 title.mp4"},
      {"not GBK", 11, "\x81", "第11课 \xEF\xBF\xBD.mp4"},
      {"backslash and colon stay", 13, "a\\b:c", "第13课 a\\b:c.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LessonFileName(c.number, c.gbkTitle), c.expected);
  }
}

TEST(LessonFileNameTest, CopiesAndExtensions) {
  const std::string title = Utf8ToGbk("电影配乐漫谈");
  // The copy number goes between the title and the extension; with an empty title it follows the
  // lesson number directly.
  EXPECT_EQ(LessonFileName(11, title, "mp4", 2), "第11课 电影配乐漫谈 (2).mp4");
  EXPECT_EQ(LessonFileName(11, title, "flv", 3), "第11课 电影配乐漫谈 (3).flv");
  EXPECT_EQ(LessonFileName(11, "", "mp4", 2), "第11课 (2).mp4");
}

TEST(LessonFileNameTest, LongTitlesAreCutAtACharacterBoundary) {
  // 300 three-byte characters, then names whose fixed parts differ in length so that the cut
  // falls at every offset within a character.
  std::string longTitle;
  for (int i = 0; i < 300; ++i) {
    longTitle += "音";
  }
  const std::string gbk = Utf8ToGbk(longTitle);
  // Each number and copy widens the fixed part of the name, so the 900-byte title is cut at
  // shifting offsets. A size above the limit minus 3 shows that at most part of one three-byte
  // character was dropped, and a split character would not survive the GBK round trip.
  for (int number : {1, 10, 100, 1000}) {
    for (int copy : {1, 2, 10}) {
      SCOPED_TRACE(std::to_string(number) + " copy " + std::to_string(copy));
      const std::string name = LessonFileName(number, gbk, "mp4", copy);
      EXPECT_LE(name.size(), kMaxFileNameBytes);
      EXPECT_GT(name.size(), kMaxFileNameBytes - 3);
      EXPECT_TRUE(name.ends_with(".mp4"));
      EXPECT_EQ(GbkToUtf8(Utf8ToGbk(name)), name) << "cut inside a character";
    }
  }
  // An ASCII title has no multi-byte characters to keep whole, so the name fills the limit
  // exactly.
  EXPECT_EQ(LessonFileName(1, std::string(300, 'a')).size(), kMaxFileNameBytes);
}

TEST(LessonFileNameTest, DerivedNamesStayWithinTheLimit) {
  const std::string name = LessonFileName(1, Utf8ToGbk(std::string(100, 'x') + "音乐音乐音乐"));
  // A name well under the limit is only wrapped: prefix, then name, then suffix.
  EXPECT_EQ(DerivedFileName(".", name, ".staging"), "." + name + ".staging");
  std::string longName;
  // 85 three-byte characters make 255 bytes, which leaves no room for the prefix and suffix, so
  // the name itself is cut.
  for (int i = 0; i < 85; ++i) {
    longName += "音";
  }
  const std::string derived = DerivedFileName(".", longName, ".staging");
  EXPECT_LE(derived.size(), kMaxFileNameBytes);
  EXPECT_TRUE(derived.starts_with(".音"));
  EXPECT_TRUE(derived.ends_with(".staging"));
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk(derived)), derived) << "cut inside a character";
  // The same input derives the same name each time, so a derived file can be found again.
  EXPECT_EQ(DerivedFileName(".", longName, ".staging"), derived);
}

TEST(LessonFileNameTest, NamesAtTheLimitDeriveNamesOfTheirOwn) {
  // A lesson's file and another lesson's " (2)" copy, both at the limit: cut to make room for the
  // suffix, they would come out the same.
  const std::string title = Utf8ToGbk(std::string(300, 'x'));
  const std::string first = LessonFileName(1, title);
  const std::string copy = LessonFileName(1, title, "mp4", 2);
  ASSERT_EQ(first.size(), kMaxFileNameBytes);
  ASSERT_EQ(copy.size(), kMaxFileNameBytes);
  // For each suffix, the two derived names must stay apart and both must fit the limit.
  for (const char* suffix : {".source", ".staging", ".tmp", ".part"}) {
    SCOPED_TRACE(suffix);
    const std::string a = DerivedFileName(".", first, suffix);
    const std::string b = DerivedFileName(".", copy, suffix);
    EXPECT_NE(a, b);
    EXPECT_LE(a.size(), kMaxFileNameBytes);
    EXPECT_LE(b.size(), kMaxFileNameBytes);
  }
}

}  // namespace
}  // namespace ch
