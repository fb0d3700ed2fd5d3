// What the harvest cuts out of pages and links, including what a missing marker gives.
#include "harvest/course_page.h"

#include <gtest/gtest.h>

#include "text/gbk_codec.h"

namespace ch {
namespace {

std::string Gbk(std::string_view utf8) {
  return Utf8ToGbk(utf8);
}

TEST(CoursePageTest, CourseListSection) {
  struct Case {
    const char* name;
    std::string page;
    std::string section;
  };
  const Case cases[] = {
      {"between the marker and the table end", Gbk("<h2>课程列表</h2><table><a></table>x</table>"),
       "</h2><table><a>"},
      {"no table end after the marker", Gbk("<table></table>课程列表<a>"), ""},
      // Without the 8-byte marker the cut starts at byte 7.
      {"marker missing", "0123456<a>x</table><a>y</table>", "6<a>x"},
      {"marker missing, table end before byte 7", "</table>abcdef", ""},
      {"empty page", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CourseListSection(Text(c.page)).View(), c.section);
  }
}

TEST(CoursePageTest, TitleAndAddressOfALink) {
  struct Case {
    const char* name;
    const char* link;
    const char* title;
    const char* address;
  };
  const Case cases[] = {
      {"plain link", "<a href=\"http://h/1.html\">One</a>", "One", "http://h/1.html"},
      {"further attributes", "<a href=\"/2\" class=\"c\" target=\"_blank\">Two</a>", "Two", "/2"},
      {"title in an inner element", "<a href=\"/3\"><b>Three</b></a>", "", "/3"},
      {"empty href", "<a href=\"\">Four</a>", "Four", ""},
      // Without "href=\"" the cut starts at byte 5, the r of href, and runs to the first quote.
      {"single-quoted href", "<a href='/5' title=\"t\">Five</a>", "Five", "ref='/5' title="},
      {"bare href without quotes", "<a href=/6>Six</a>", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LessonTitle(c.link).View(), c.title);
    EXPECT_EQ(LessonAddress(c.link).View(), c.address);
  }
}

TEST(CoursePageTest, VideoAddressOfALessonPage) {
  struct Case {
    const char* name;
    const char* page;
    const char* video;
  };
  const Case cases[] = {
      {"player script", "<script>p({type:'m3u8',\n src : 'http://v/1.m3u8',\n jsUrl:'j'})",
       "http://v/1.m3u8"},
      {"no player", "<html>nothing here</html>", ""},
      {"no jsUrl after the player", "type:'m3u8', src : 'http://v/2.m3u8',", ""},
      // Without "m3u8'," the block runs from byte 5 to the first jsUrl; the address is cut
      // out of that.
      {"player marker missing", "0123src : 'http://v/3.mp4', jsUrl", "http://v/3.mp4"},
      {"address marker missing", "x m3u8',01234http://v/4', jsUrl", "http://v/4"},
      {"empty page", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VideoAddress(c.page).View(), c.video);
  }
}

TEST(CoursePageTest, LessonLabel) {
  EXPECT_EQ(LessonLabel(3, "Overture").View(), Gbk("第3课   Overture"));
  EXPECT_EQ(LessonLabel(12, Text()).View(), Gbk("第12课   "));
  EXPECT_FALSE(LessonLabel(1, Text()).IsAbsent());
}

}  // namespace
}  // namespace ch
