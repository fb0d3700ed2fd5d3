// One harvest run against a real site on loopback: which links become lessons, in which order,
// with which titles and video addresses, and which requests the site saw.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture_site.h"
#include "recording_window.h"

namespace ch {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test gets its own loopback site, so the request log and the most-requests-in-progress count
// start empty. The matcher is default-constructed and handed to every harvest.
class HarvestCoursesTest : public ::testing::Test {
 protected:
  // Puts a course page with `links` at /course and a lesson page at /lesson/k for k = 1 .. 3.
  void PutCourse(const std::string& links) {
    site_.Put("/course", FixtureSite::CoursePage(links));
    for (int k = 1; k <= 3; ++k) {
      // All three lesson pages are put whatever `links` holds, so a link to any other path gets a
      // 404 from the site.
      site_.Put(LessonPath(k), FixtureSite::LessonPage(VideoUrl(k)));
    }
  }
  std::string Link(int k, const std::string& title) const {
    // Links carry the site's absolute address, so the harvest fetches from loopback. The title
    // goes in as raw bytes, so callers pass GBK bytes for non-ASCII titles.
    return "<a href=\"" + site_.Url(LessonPath(k)) + "\">" + title + "</a>";
  }
  static std::string LessonPath(int k) { return "/lesson/" + std::to_string(k) + ".html"; }
  static std::string VideoUrl(int k) { return "http://video.test/" + std::to_string(k) + ".m3u8"; }

  // A fresh window per call, reading /course, so the returned lessons come from this one run only.
  // The site and its log are kept across calls.
  std::vector<Lesson> Harvest() {
    RecordingWindow window(site_.Url("/course"));
    HarvestCourses(window, linkMatcher_);
    return window.Lessons();
  }

  FixtureSite site_;
  RegexObject linkMatcher_;
};

TEST_F(HarvestCoursesTest, ThreeLinksBecomeThreeLessonsInPageOrder) {
  // The line feed lies between two links, not inside one, so all three are still found. The GBK
  // title checks that non-ASCII titles pass through as bytes.
  PutCourse(Link(1, "Prelude") + "\n" + Link(2, Gbk("序曲")) + Link(3, "Finale"));

  const std::vector<Lesson> lessons = Harvest();

  ASSERT_EQ(lessons.size(), 3u);
  const std::string titles[] = {"Prelude", Gbk("序曲"), "Finale"};
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const Lesson& lesson = lessons[k - 1];
    EXPECT_EQ(lesson.number, k);
    EXPECT_EQ(lesson.title.View(), titles[k - 1]);
    EXPECT_EQ(lesson.videoAddress.View(), VideoUrl(k));
    // For example, k = 2 expects the GBK bytes of "第2课" and three spaces, followed by the GBK
    // title.
    EXPECT_EQ(lesson.label.View(), Gbk("第" + std::to_string(k) + "课   ") + titles[k - 1]);
  }
  // The course page comes first, then lesson pages in page order. A most of 1 means no two
  // requests ever overlapped.
  EXPECT_THAT(site_.Log(), ElementsAre("GET /course", "GET /lesson/1.html", "GET /lesson/2.html",
                                       "GET /lesson/3.html"));
  EXPECT_EQ(site_.MostInProgress(), 1);
}

TEST_F(HarvestCoursesTest, LinkShapes) {
  struct Case {
    const char* name;
    std::string links;
    std::vector<std::string> titles;  // of the lessons, in order
  };
  const std::string url1 = site_.Url(LessonPath(1));
  const Case cases[] = {
      {"capitals are not a link",
       "<A HREF=\"" + url1 + "\">Upper</A>" + Link(2, "Lower"),
       {"Lower"}},
      {"a link split by a line feed is skipped, a later one is not",
       "<a href=\"" + url1 + "\">Split\n</a>" + Link(2, "Whole"),
       {"Whole"}},
      {"a carriage return inside a link is part of it",
       "<a href=\"" + url1 + "\">A\rB</a>",
       {"A\rB"}},
      {"further attributes after the href",
       "<a href=\"" + url1 + "\" class=\"c\">Extra</a>",
       {"Extra"}},
      {"title inside an inner element", "<a href=\"" + url1 + "\"><b>Bold</b></a>", {""}},
      {"two openers before one end make one lesson",
       "<a href=\"" + url1 + "\">Open <a href=\"x\">Inner</a>",
       {"Open "}},
      {"no links", "<tr><td>nothing</td></tr>", {}},
  };
  // PutCourse overwrites /course on the shared site, so each case harvests only its own links.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutCourse(c.links);
    std::vector<std::string> titles;
    for (const Lesson& lesson : Harvest()) {
      titles.emplace_back(lesson.title.View());
    }
    EXPECT_EQ(titles, c.titles);
  }
}

// One window, two runs. The second run's lessons are appended after the first's, and numbering
// restarts at 1.
TEST_F(HarvestCoursesTest, ASecondRunNumbersFromOneAgain) {
  PutCourse(Link(1, "A") + Link(2, "B"));
  RecordingWindow window(site_.Url("/course"));
  HarvestCourses(window, linkMatcher_);
  HarvestCourses(window, linkMatcher_);

  std::vector<int> numbers;
  for (const Lesson& lesson : window.Lessons()) {
    numbers.push_back(lesson.number);
  }
  EXPECT_THAT(numbers, ElementsAre(1, 2, 1, 2));
}

TEST_F(HarvestCoursesTest, LessonPageWithoutPlayerStillGivesALesson) {
  PutCourse(Link(1, "Silent") + Link(2, "Missing"));
  site_.Put(LessonPath(1), "<html>no player here</html>");
  site_.Put(LessonPath(2), "");  // 404 would do as well: the body is all that counts
  const std::vector<Lesson> lessons = Harvest();

  ASSERT_EQ(lessons.size(), 2u);
  // A lesson page without a player still gives a lesson, with an empty video address and the title
  // from the link.
  EXPECT_EQ(lessons[0].videoAddress.View(), "");
  EXPECT_EQ(lessons[1].videoAddress.View(), "");
  EXPECT_EQ(lessons[1].title.View(), "Missing");
}

TEST_F(HarvestCoursesTest, SingleQuotedHrefRequestsTheGarbledAddress) {
  // Without href=" the address runs from the r of href to the first double quote.
  PutCourse("<a href='" + site_.Url("/lesson/1.html") + "' id=\"x\">Quoted</a>");
  const std::vector<Lesson> lessons = Harvest();

  ASSERT_EQ(lessons.size(), 1u);
  EXPECT_EQ(lessons[0].title.View(), "Quoted");
  EXPECT_EQ(lessons[0].videoAddress.View(), "");
  const std::vector<std::string> log = site_.Log();
  ASSERT_EQ(log.size(), 2u);
  // The target starts with the lesson path plus a quote, so it is not the path that was put. The
  // site answers 404 and the video address stays empty.
  EXPECT_THAT(log[1], ::testing::StartsWith("GET /lesson/1.html'"));
}

// Without the list marker, the cut starts at the seventh byte, just after "<html>", and ends at
// the first "</table>". So "Early" survives and "Late" is dropped. Lesson 2's page is never put
// because it is never asked for.
TEST_F(HarvestCoursesTest, CoursePageWithoutTheListMarkerHarvestsBeforeTheFirstTableEnd) {
  site_.Put("/course", "<html>" + Link(1, "Early") + "</table>" + Link(2, "Late") + "</table>");
  site_.Put(LessonPath(1), FixtureSite::LessonPage(VideoUrl(1)));

  const std::vector<Lesson> lessons = Harvest();

  ASSERT_EQ(lessons.size(), 1u);
  EXPECT_EQ(lessons[0].title.View(), "Early");
  EXPECT_EQ(lessons[0].videoAddress.View(), VideoUrl(1));
}

TEST_F(HarvestCoursesTest, NothingToHarvest) {
  struct Case {
    const char* name;
    std::string address;
  };
  const Case cases[] = {
      {"empty address", ""},
      {"unreachable page", site_.Url("/nowhere")},
      {"address with a line feed", site_.Url("/course\n")},
  };
  // The course page exists, so only the address itself can stop each run.
  PutCourse(Link(1, "A"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow window(c.address);
    HarvestCourses(window, linkMatcher_);
    EXPECT_THAT(window.Lessons(), IsEmpty());
  }
  // Only the /nowhere case reaches the site (and gets a 404). The empty address and the one with a
  // line feed lead to no request at all.
  EXPECT_THAT(site_.Log(), ElementsAre("GET /nowhere"));
}

TEST_F(HarvestCoursesTest, EmptyLessonAddressStillGivesALesson) {
  PutCourse("<a href=\"\">Nowhere</a>");
  const std::vector<Lesson> lessons = Harvest();

  ASSERT_EQ(lessons.size(), 1u);
  EXPECT_EQ(lessons[0].title.View(), "Nowhere");
  EXPECT_EQ(lessons[0].videoAddress.View(), "");
  // An empty href gives a lesson but no lesson-page request; the log holds the course page alone.
  EXPECT_THAT(site_.Log(), ElementsAre("GET /course"));
}

}  // namespace
}  // namespace ch
