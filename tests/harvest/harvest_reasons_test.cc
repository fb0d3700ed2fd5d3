// What a run reports besides its rows: why each lesson without a video address has none, and why
// a run found no lesson; and where relative lesson links lead.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture_site.h"
#include "harvest/harvest.h"
#include "raw_socket_server.h"
#include "recording_window.h"

namespace ch {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Like the other harvest tests, but runs go through options. The report is returned alongside the
// recorded lessons.
class HarvestReasonsTest : public ::testing::Test {
 protected:
  // Each link ends with a line feed after its "</a>", so links sit on lines of their own without
  // being split.
  std::string Link(const std::string& address, const std::string& title) const {
    return "<a href=\"" + address + "\">" + title + "</a>\n";
  }
  HarvestReport Harvest(const std::string& courseAddress, std::vector<Lesson>& lessons) {
    RecordingWindow window(courseAddress);
    HarvestOptions options;
    // A one-second stall limit lets the case against the silent server end in a time-out quickly
    // instead of hanging the test.
    options.settings.stallSeconds = 1;
    const HarvestReport report = HarvestCourses(window, linkMatcher_, options);
    lessons = window.Lessons();
    return report;
  }

  FixtureSite site_;
  RegexObject linkMatcher_;
};

TEST_F(HarvestReasonsTest, EachLessonWithoutAnAddressSaysWhy) {
  // Promises a 100-byte body, sends 3 bytes and resets the connection, so the lesson page is cut
  // short mid-body.
  RawSocketServer reset([](RawConnection& connection) {
    connection.ReadRequestHead();
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    connection.Reset();
  });
  // Reads the request and holds the connection open without ever answering.
  RawSocketServer silent([](RawConnection& connection) {
    connection.ReadRequestHead();
    connection.WaitUntilClosed();
  });
  site_.Put("/good", FixtureSite::LessonPage("http://video.test/1.m3u8"));
  site_.Put("/no-player", "<html>no player here</html>");
  site_.Put("/no-address", "<script>p({ type: 'm3u8', src : '', jsUrl: 'y' })</script>");
  // A loopback port the test expects to be refused.
  const std::string refused = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/x";
  const struct {
    const char* name;
    std::string address;
    LessonProblemKind kind;
    std::string description;  // a part of the problem's description
  } cases[] = {
      {"good", site_.Url("/good"), LessonProblemKind::kNone, ""},
      {"404", site_.Url("/missing"), LessonProblemKind::kLessonPageErrorStatus,
       "HTTP 404 at " + site_.Url("/missing")},
      {"refused", refused, LessonProblemKind::kLessonPageUnreachable,
       "cannot fetch " + refused + ": connection refused"},
      {"reset", reset.Url("/x"), LessonProblemKind::kLessonPageUnreachable, "connection failed"},
      {"time-out", silent.Url("/x"), LessonProblemKind::kLessonPageUnreachable, "timed out"},
      {"no player block", site_.Url("/no-player"), LessonProblemKind::kNoPlayerBlock,
       "holds no player block"},
      {"no video address", site_.Url("/no-address"), LessonProblemKind::kNoVideoAddress,
       "holds no video address"},
      {"empty lesson address", "", LessonProblemKind::kNoLessonAddress, "no address"},
  };
  // One link per case, in case order, titled with the case name, so lesson i matches cases[i]. The
  // empty-address case yields href="".
  std::string links;
  for (const auto& c : cases) {
    links += Link(c.address, c.name);
  }
  site_.Put("/course", FixtureSite::CoursePage(links));

  std::vector<Lesson> lessons;
  const HarvestReport report = Harvest(site_.Url("/course"), lessons);

  EXPECT_EQ(report.problem.kind, RunProblemKind::kNone);
  ASSERT_EQ(lessons.size(), std::size(cases));
  for (std::size_t i = 0; i < lessons.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Lesson& lesson = lessons[i];
    EXPECT_EQ(lesson.problem.kind, cases[i].kind);
    // The video address is empty exactly when the lesson carries a problem kind.
    EXPECT_EQ(lesson.videoAddress.IsEmpty(), cases[i].kind != LessonProblemKind::kNone);
    const std::string description =
        DescribeLessonProblem(lesson.problem, std::string(lesson.lessonAddress.View()));
    if (cases[i].description.empty()) {
      EXPECT_EQ(description, "");
    } else {
      EXPECT_THAT(description, HasSubstr(cases[i].description));
    }
  }
}

TEST_F(HarvestReasonsTest, ARunWithoutLessonsSaysWhy) {
  site_.Put("/no-list", "<html><p>nothing to see</p></html>");
  // /no-list has no course list at all. /empty-list has the list table but no link in it. The two
  // must give different run problems.
  site_.Put("/empty-list", FixtureSite::CoursePage("<tr><td>soon</td></tr>"));
  // The lesson page /lesson is never put. Its 404 is a lesson problem, so this run still counts
  // one lesson and no run problem.
  site_.Put("/course", FixtureSite::CoursePage(Link(site_.Url("/lesson"), "L")));
  const std::string refused = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
  const struct {
    const char* name;
    std::string address;
    RunProblemKind kind;
    int lessons;
    std::string description;
  } cases[] = {
      {"refused", refused, RunProblemKind::kCoursePageUnreachable, 0,
       "cannot fetch " + refused + ": connection refused"},
      {"404", site_.Url("/gone"), RunProblemKind::kCoursePageErrorStatus, 0,
       "HTTP 404 at " + site_.Url("/gone")},
      {"no course list", site_.Url("/no-list"), RunProblemKind::kNoCourseList, 0,
       "holds no course list"},
      {"list without links", site_.Url("/empty-list"), RunProblemKind::kNoLessonLink, 0,
       "holds no lesson link"},
      {"lessons found", site_.Url("/course"), RunProblemKind::kNone, 1, ""},
  };
  // Each case is its own run with its own window. The report's lesson count must agree with what
  // the window recorded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Lesson> lessons;
    const HarvestReport report = Harvest(c.address, lessons);
    EXPECT_EQ(report.problem.kind, c.kind);
    EXPECT_EQ(report.lessonCount, c.lessons);
    EXPECT_EQ(lessons.size(), static_cast<std::size_t>(c.lessons));
    const std::string description = DescribeRunProblem(report.problem, c.address);
    if (c.description.empty()) {
      EXPECT_EQ(description, "");
    } else {
      EXPECT_THAT(description, HasSubstr(c.description));
    }
  }
}

TEST_F(HarvestReasonsTest, RelativeLinksLeadWhereABrowserWouldGo) {
  for (const char* path : {"/lessons/1.html", "/dir/lessons/2.html", "/lessons/3.html"}) {
    site_.Put(path, FixtureSite::LessonPage(std::string("v") + path));
  }
  const std::string origin = site_.Url("");
  site_.Put("/dir/course",
            FixtureSite::CoursePage(
                Link("/lessons/1.html", "root-relative") + Link("lessons/2.html", "path-relative") +
                Link("//" + origin.substr(7) + "/lessons/3.html", "scheme-relative")));
  std::vector<Lesson> lessons;
  Harvest(site_.Url("/dir/course"), lessons);

  ASSERT_EQ(lessons.size(), 3u);
  EXPECT_EQ(lessons[0].lessonAddress.View(), origin + "/lessons/1.html");
  EXPECT_EQ(lessons[1].lessonAddress.View(), origin + "/dir/lessons/2.html");
  EXPECT_EQ(lessons[2].lessonAddress.View(), origin + "/lessons/3.html");
  // Each video address is "v" plus the page path, which proves the right lesson page was fetched.
  EXPECT_EQ(lessons[0].videoAddress.View(), "v/lessons/1.html");
  EXPECT_EQ(lessons[1].videoAddress.View(), "v/dir/lessons/2.html");
  EXPECT_EQ(lessons[2].videoAddress.View(), "v/lessons/3.html");
}

TEST_F(HarvestReasonsTest, SeveralJobsDeliverTheSameLessonsInPageOrder) {
  constexpr int kLessons = 24;
  std::string links;
  for (int k = 1; k <= kLessons; ++k) {
    const std::string path = "/lesson/" + std::to_string(k);
    // Lessons 7, 14 and 21 have no page, so each gets a 404.
    if (k % 7 != 0) {  // every seventh lesson page is missing
      site_.Put(path, FixtureSite::LessonPage("v" + std::to_string(k)));
    }
    // Delays are (k * 37) % 11 * 5. For example, k = 3 gets 5, k = 1 gets 20 and k = 2 gets 40, so
    // several jobs see answers arrive out of page order.
    site_.Delay(path, (k * 37) % 11 * 5);  // answers in a scrambled order
    links += Link(site_.Url(path), "L" + std::to_string(k));
  }
  site_.Put("/course", FixtureSite::CoursePage(links));
  // One line per lesson with number, title, video address and problem kind, so comparing lines
  // checks both order and content.
  const auto harvest = [&](int jobs) {
    RecordingWindow window(site_.Url("/course"));
    HarvestOptions options;
    options.jobs = jobs;
    HarvestCourses(window, linkMatcher_, options);
    std::vector<std::string> lines;
    for (const Lesson& lesson : window.Lessons()) {
      lines.push_back(std::to_string(lesson.number) + " " + std::string(lesson.title.View()) + " " +
                      std::string(lesson.videoAddress.View()) + " " +
                      std::to_string(static_cast<int>(lesson.problem.kind)));
    }
    return lines;
  };
  const std::vector<std::string> oneByOne = harvest(1);
  // Checked before the eight-job run, because the site's most-in-progress count only ever grows.
  EXPECT_EQ(site_.MostInProgress(), 1);
  const std::vector<std::string> eightAtOnce = harvest(8);

  ASSERT_EQ(oneByOne.size(), std::size_t{kLessons});
  EXPECT_EQ(eightAtOnce, oneByOne);
  // Lesson 7's page is missing, so its empty video address leaves two spaces before the problem
  // kind.
  EXPECT_EQ(oneByOne[6],
            "7 L7  " + std::to_string(static_cast<int>(LessonProblemKind::kLessonPageErrorStatus)));
  // The eight-job run overlapped requests but never had more in progress than there were jobs.
  EXPECT_GT(site_.MostInProgress(), 1);
  EXPECT_LE(site_.MostInProgress(), 8);
}

}  // namespace
}  // namespace ch
