// The command-line front end against the demo course site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "course_site.h"
#include "fixture_site.h"
#include "raw_socket_server.h"
#include "run_command.h"
#include "temp_directory.h"

namespace ch {
namespace {

// The exit codes of course-harvest-cli.
constexpr int kAllLessons = 0;
constexpr int kNoLessons = 1;
constexpr int kUsage = 2;
constexpr int kSomeLessonsLack = 3;
constexpr int kInterrupted = 130;

// Reads in binary so the CRLF line ends of the CSV format survive for the checks; a file that
// cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

TEST(CliTest, PrintsOneLinePerLessonInUtf8) {
  DemoCourseSite site(12);
  ASSERT_TRUE(site.Start(0));
  TempDirectory directory;
  const std::string output = directory.File("out");

  // With no format option the output is tab-separated (number, title and video address), one line
  // per lesson in lesson order, and the run exits with 0.
  ASSERT_EQ(RunCommand({COURSE_HARVEST_CLI, site.CourseAddress()}, output), 0);

  std::string expected;
  // Titles() is indexed from zero while lesson numbers start at 1, hence k - 1.
  for (int k = 1; k <= 12; ++k) {
    expected +=
        std::to_string(k) + "\t" + site.Titles()[k - 1] + "\t" + site.VideoAddress(k) + "\n";
  }
  EXPECT_EQ(ReadFile(output), expected);
}

TEST(CliTest, NoLessonsIsAFailureWithOneLineOfExplanation) {
  DemoCourseSite site(3);
  ASSERT_TRUE(site.Start(0));
  TempDirectory directory;
  const std::string output = directory.File("out");
  // A path on the same running site that holds no course, so the failure comes from the page's
  // content and not from an unreachable host.
  const std::string pageWithoutCourse = "http://127.0.0.1:" + std::to_string(site.Port()) + "/x";

  EXPECT_EQ(RunCommand({COURSE_HARVEST_CLI, pageWithoutCourse}, output), 1);
  const std::string printed = ReadFile(output);
  EXPECT_THAT(printed, ::testing::HasSubstr("no lessons found"));
  // Exactly one newline: the explanation is a single line and nothing else is printed.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
  // Without a course address the command is a usage error.
  EXPECT_EQ(RunCommand({COURSE_HARVEST_CLI}, output), 2);
}

}  // namespace
}  // namespace ch

namespace ch {
namespace {

using ::testing::HasSubstr;

// Runs the command line with standard output and standard error in files of their own.
struct CliRun {
  // Starts at -1, which matches none of the exit codes the tests expect.
  int exitCode = -1;
  std::string out;
  std::string err;
};

CliRun RunCli(const std::vector<std::string>& arguments) {
  TempDirectory directory;
  const std::string out = directory.File("out");
  const std::string err = directory.File("err");
  // sh runs exec "$0" "$@" with $0 bound to the command path and $@ to the arguments appended
  // below, so the shell is replaced by the command with its arguments intact and its standard
  // error goes to err; standard output goes to the file RunCommand is given.
  std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"" + err + "\"",
                                    COURSE_HARVEST_CLI};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  CliRun run;
  run.exitCode = RunCommand(shell, out);
  // Both files are read before the function returns and directory goes out of scope.
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

// Splits on '\n' only: a final newline adds no empty line, and a '\r' before a newline stays at
// the end of its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// A course of twelve lessons whose pages answer in a scrambled order; lessons 4 and 9 fail.
class CliCourseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string links;
    for (int k = 1; k <= 12; ++k) {
      const std::string path = "/lesson/" + std::to_string(k);
      // Lessons 4 and 9 get no page, so their requests fail with HTTP 404.
      if (k != 4 && k != 9) {
        site_.Put(path, FixtureSite::LessonPage("http://video.test/" + std::to_string(k)));
      }
      // The delays scramble the order in which answers arrive: (k * 37) % 11 * 4 gives 16 ms for
      // lesson 1, 32 for lesson 2, 4 for lesson 3 and 20 for lesson 4, so completion order differs
      // from lesson order.
      site_.Delay(path, (k * 37) % 11 * 4);
      links += "<a href=\"" + site_.Url(path) + "\">" + Gbk("第") + std::to_string(k) + "</a>\n";
    }
    site_.Put("/course", FixtureSite::CoursePage(links));
  }
  FixtureSite site_;
};

TEST_F(CliCourseTest, SeveralJobsPrintExactlyWhatOneJobPrints) {
  const CliRun one = RunCli({site_.Url("/course")});
  const CliRun eight = RunCli({"--jobs", "8", site_.Url("/course")});
  EXPECT_EQ(one.exitCode, kSomeLessonsLack);
  EXPECT_EQ(eight.exitCode, kSomeLessonsLack);
  // Twelve rows although two lessons failed: a failed lesson still gets its row.
  EXPECT_EQ(Lines(one.out).size(), 12u);
  // Identical bytes on both streams: with eight jobs the rows and the messages for the failed
  // lessons still come out in lesson order.
  EXPECT_EQ(eight.out, one.out);
  EXPECT_EQ(eight.err, one.err);
  EXPECT_THAT(Lines(one.err),
              ::testing::ElementsAre("lesson 4: HTTP 404 at " + site_.Url("/lesson/4"),
                                     "lesson 9: HTTP 404 at " + site_.Url("/lesson/9")));
  // Shows that the eight-job run really had requests in flight together, so the equality above is
  // not met by fetching one page at a time.
  EXPECT_GT(site_.MostInProgress(), 1);
}

TEST_F(CliCourseTest, JsonLinesAndCsvCarryEveryLesson) {
  const CliRun jsonl = RunCli({"--format", "jsonl", site_.Url("/course")});
  const std::vector<std::string> lines = Lines(jsonl.out);
  ASSERT_EQ(lines.size(), 12u);
  // lines[3] is lesson 4, a failing lesson: it keeps its number, title and lesson page, with an
  // empty address and the failure text under "problem".
  const nlohmann::json fourth = nlohmann::json::parse(lines[3]);
  EXPECT_EQ(fourth.at("number"), 4);
  EXPECT_EQ(fourth.at("title"), "第4");
  EXPECT_EQ(fourth.at("address"), "");
  EXPECT_EQ(fourth.at("lessonPage"), site_.Url("/lesson/4"));
  EXPECT_EQ(fourth.at("problem"), "HTTP 404 at " + site_.Url("/lesson/4"));
  // A lesson that succeeded carries null as its problem, not an empty string.
  EXPECT_TRUE(nlohmann::json::parse(lines[0]).at("problem").is_null());

  const CliRun csv = RunCli({"--format", "csv", site_.Url("/course")});
  // The trailing '\r' is left by Lines from the CSV's CRLF line ends; the header names the same
  // five fields as the JSON lines.
  EXPECT_EQ(Lines(csv.out).front(), "number,title,address,lessonPage,problem\r");
  // The header plus one row per lesson.
  EXPECT_EQ(Lines(csv.out).size(), 13u);
}

TEST_F(CliCourseTest, APlaylistLeavesOutLessonsWithoutAnAddressAndNamesThem) {
  const CliRun m3u = RunCli({"--format", "m3u", site_.Url("/course")});
  const std::vector<std::string> lines = Lines(m3u.out);
  // The #EXTM3U header plus an #EXTINF line and an address line for each of the 10 lessons that
  // have an address; lessons 4 and 9 are left out.
  ASSERT_EQ(lines.size(), 1u + 2 * 10);
  EXPECT_EQ(lines[0], "#EXTM3U");
  EXPECT_EQ(lines[1], "#EXTINF:-1,第1课 第1");
  EXPECT_EQ(lines[2], "http://video.test/1");
  // Each lesson left out is named on standard error, with a note that it is not in the playlist.
  EXPECT_THAT(m3u.err, HasSubstr("lesson 4: HTTP 404 at " + site_.Url("/lesson/4") +
                                 " (left out of the playlist)"));
}

TEST_F(CliCourseTest, AnOutputFileAppearsOnlyForARunThatFoundLessons) {
  TempDirectory directory;
  const std::string file = directory.File("lessons.tsv");
  const CliRun found = RunCli({"-o", file, site_.Url("/course")});
  EXPECT_EQ(found.exitCode, kSomeLessonsLack);
  // With -o the rows go to the file and nothing goes to standard output.
  EXPECT_EQ(found.out, "");
  // All twelve rows are written even though the run exits with kSomeLessonsLack.
  EXPECT_EQ(Lines(ReadFile(file)).size(), 12u);

  const std::string other = directory.File("none.tsv");
  // /nowhere was never put on the site, so the course page itself fails with 404 and no lesson is
  // found.
  const CliRun none = RunCli({"-o", other, site_.Url("/nowhere")});
  EXPECT_EQ(none.exitCode, kNoLessons);
  EXPECT_THAT(none.err, HasSubstr("no lessons found"));
  EXPECT_THAT(none.err, HasSubstr("HTTP 404"));
  EXPECT_FALSE(std::filesystem::exists(other));
  // Only lessons.tsv is in the directory, so the failed run left neither its output file nor any
  // other file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path()), {}), 1);
}

TEST(CliForgeryTest, PageBytesCannotForgeRowsOrReachTheTerminal) {
  FixtureSite site;
  // The video address holds a newline and tabs that would start a forged second row if printed
  // raw.
  site.Put("/lesson", FixtureSite::LessonPage("http://v.test/1\n2\tforged\tx"));
  // The title holds a tab, a carriage return and terminal escape sequences.
  site.Put("/course", FixtureSite::CoursePage("<a href=\"" + site.Url("/lesson") +
                                              "\">tab\there\rand\x1b]0;t\x07\x1b[2J</a>"));
  const CliRun run = RunCli({site.Url("/course")});
  EXPECT_EQ(run.exitCode, kAllLessons);
  // Each control byte is written as a backslash escape, so the output stays one line of exactly
  // three tab-separated fields.
  EXPECT_EQ(run.out,
            "1\ttab\\there\\rand\\x1b]0;t\\x07\\x1b[2J\thttp://v.test/1\\n2\\tforged\\tx\n");
}

TEST(CliExitTest, WrongUsageIsTwo) {
  // A job count of zero and an unknown format are usage errors even with an address given.
  EXPECT_EQ(RunCli({"--jobs", "0", "http://x"}).exitCode, kUsage);
  EXPECT_EQ(RunCli({"--format", "xml", "http://x"}).exitCode, kUsage);
  EXPECT_THAT(RunCli({"--help"}).out, HasSubstr("Exit status"));
}

// The codes the help's "Exit status:" section lists, each at the start of its line.
std::set<int> ExitCodesInHelp(const std::string& help) {
  std::set<int> codes;
  const std::vector<std::string> lines = Lines(help);
  // Scanning starts at the "Exit status:" line and runs to the end of the help; each line that
  // begins with an integer, after leading whitespace, adds it, so numbers before the section never
  // count, and without the heading the set stays empty.
  for (auto line = std::find(lines.begin(), lines.end(), "Exit status:"); line != lines.end();
       ++line) {
    int code = 0;
    if (std::istringstream(*line) >> code) {
      codes.insert(code);
    }
  }
  return codes;
}

TEST(CliExitTest, HelpNamesEveryExitCode) {
  const CliRun help = RunCli({"--help"});
  EXPECT_EQ(help.exitCode, kAllLessons);
  // The help lists exactly these five codes, and --help itself exits with 0.
  EXPECT_EQ(ExitCodesInHelp(help.out),
            (std::set<int>{kAllLessons, kNoLessons, kUsage, kSomeLessonsLack, kInterrupted}));
}

TEST(CliInterruptTest, CtrlCEndsTheRunAtOnceWithoutAnOutputFile) {
  std::atomic<int> requests{0};
  // The server reads each request head and then never answers, holding the connection until the
  // client closes it, so the run cannot finish by itself.
  RawSocketServer silent([&](RawConnection& connection) {
    connection.ReadRequestHead();
    ++requests;
    connection.WaitUntilClosed();
  });
  TempDirectory directory;
  const std::string file = directory.File("out.tsv");
  const pid_t process =
      StartCommand({COURSE_HARVEST_CLI, "-o", file, silent.Url("/course")}, directory.File("log"));
  ASSERT_GT(process, 0);
  // Waits for the first request, so SIGINT arrives while a fetch is under way and not before the
  // command has started working.
  while (requests.load() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(process, SIGINT);
  // 130 follows the shell's convention of 128 plus the signal number of SIGINT.
  EXPECT_EQ(WaitForCommand(process), kInterrupted);
  // An interrupted run leaves no output file, and the log it writes names the interruption.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_THAT(ReadFile(directory.File("log")), HasSubstr("interrupted"));
}

}  // namespace
}  // namespace ch
