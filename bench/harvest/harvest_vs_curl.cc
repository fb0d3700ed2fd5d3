// Times a harvest of a 1000-lesson course on the loopback demo site against the curl command-line
// tool fetching the same 1001 addresses in one process, in interleaved rounds, and compares the
// medians. Usage: bench_harvest [ROUNDS] (default 5 of each, after one untimed warm-up of each).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "collecting_window.h"
#include "course_site.h"
#include "curl_cli_fetch.h"
#include "harvest/harvest.h"
#include "http/page_access.h"
#include "regex/regex_object.h"
#include "rounds.h"
#include "temp_directory.h"

namespace ch {
namespace {

constexpr int kLessonCount = 1000;

std::vector<std::string> SiteAddresses(const DemoCourseSite& site) {
  std::vector<std::string> addresses = {site.CourseAddress()};
  for (int number = 1; number <= kLessonCount; ++number) {
    addresses.push_back(site.LessonAddress(number));
  }
  return addresses;
}

// Empty when the harvest found every lesson with its video address, in order; else what is wrong.
std::string CheckLessons(const std::vector<Lesson>& lessons, const DemoCourseSite& site) {
  if (lessons.size() != kLessonCount) {
    return "found " + std::to_string(lessons.size()) + " lessons, expected " +
           std::to_string(kLessonCount);
  }
  for (int number = 1; number <= kLessonCount; ++number) {
    const Lesson& lesson = lessons[number - 1];
    if (lesson.number != number || lesson.videoAddress.View() != site.VideoAddress(number)) {
      return "lesson " + std::to_string(number) + " came out as number " +
             std::to_string(lesson.number) + " with video address '" +
             lesson.videoAddress.ToStdString() + "'";
    }
  }
  return "";
}

// Seconds of one harvest, or a negative value after printing why its result is wrong.
double TimeHarvest(CollectingWindow& window, RegexObject& linkMatcher, const DemoCourseSite& site) {
  window.Clear();
  const auto start = std::chrono::steady_clock::now();
  HarvestCourses(window, linkMatcher);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string fault = CheckLessons(window.Lessons(), site);
  if (!fault.empty()) {
    std::fprintf(stderr, "FAILED: harvest %s\n", fault.c_str());
    return -1;
  }
  return seconds;
}

// Seconds of one curl run, or a negative value after printing why it failed.
double TimeCurl(const std::vector<std::string>& addresses, const std::string& workDirectory) {
  const CurlCliRun run = FetchWithCurlCli(addresses, workDirectory);
  if (run.exitStatus != 0 || run.okResponses != static_cast<int>(addresses.size())) {
    std::fprintf(stderr, "FAILED: curl exited with %d after %d of %zu answers with status 200\n",
                 run.exitStatus, run.okResponses, addresses.size());
    return -1;
  }
  return run.seconds;
}

int RunBenchmark(int rounds, const std::string& workDirectory) {
  InitializePageAccess();
  DemoCourseSite site(kLessonCount);
  if (!site.Start(0)) {
    std::fprintf(stderr, "FAILED: the demo course site could not listen on a loopback port\n");
    return 1;
  }
  const std::vector<std::string> addresses = SiteAddresses(site);
  CollectingWindow window(site.CourseAddress());
  RegexObject linkMatcher;
  std::vector<double> ours;
  std::vector<double> curl;
  // Round 0 warms both up and is not counted; the order alternates so neither always goes first.
  for (int round = 0; round <= rounds; ++round) {
    const bool oursFirst = round % 2 == 0;
    const double first =
        oursFirst ? TimeHarvest(window, linkMatcher, site) : TimeCurl(addresses, workDirectory);
    const double second =
        oursFirst ? TimeCurl(addresses, workDirectory) : TimeHarvest(window, linkMatcher, site);
    if (first < 0 || second < 0) {
      return 1;
    }
    if (round > 0) {
      ours.push_back(oursFirst ? first : second);
      curl.push_back(oursFirst ? second : first);
    }
  }
  std::printf("%d lessons, %zu requests per run, %d rounds each\n", kLessonCount, addresses.size(),
              rounds);
  PrintRounds("harvest_1000 (ours)", ours);
  PrintRounds("curl_cli_1001 (baseline)", curl);
  std::printf("goal harvest_1000_vs_curl_cli %.2f <= 1.0\n", Median(ours) / Median(curl));
  return 0;
}

}  // namespace
}  // namespace ch

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const ch::TempDirectory work;
  return ch::RunBenchmark(rounds, work.Path().string());
}
