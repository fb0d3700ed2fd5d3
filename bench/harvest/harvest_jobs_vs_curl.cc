// A 100-lesson course on a loopback demo site that holds every answer back 50 ms, as a distant
// server would: our harvest with 8 jobs against the curl tool fetching the course page and then
// the 100 lesson pages with --parallel --parallel-max 8, and our harvest with 1 job against curl
// fetching the 101 pages one after another; interleaved rounds, medians compared.
// Usage: bench_harvest_jobs [ROUNDS] (default 5 of each, after one untimed warm-up).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

constexpr int kLessonCount = 100;
constexpr int kDelayMs = 50;
constexpr int kJobs = 8;

std::vector<std::string> LessonAddresses(const DemoCourseSite& site) {
  std::vector<std::string> addresses;
  for (int number = 1; number <= kLessonCount; ++number) {
    addresses.push_back(site.LessonAddress(number));
  }
  return addresses;
}

// Seconds of one harvest with `jobs`, or a negative value after printing why it went wrong.
double TimeHarvest(const DemoCourseSite& site, int jobs) {
  CollectingWindow window(site.CourseAddress());
  RegexObject linkMatcher;
  HarvestOptions options;
  options.jobs = jobs;
  const auto start = std::chrono::steady_clock::now();
  HarvestCourses(window, linkMatcher, options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::vector<Lesson>& lessons = window.Lessons();
  for (int number = 1; number <= kLessonCount; ++number) {
    if (static_cast<int>(lessons.size()) < number ||
        lessons[number - 1].videoAddress.View() != site.VideoAddress(number)) {
      std::fprintf(stderr, "FAILED: harvest with %d jobs got lesson %d wrong\n", jobs, number);
      return -1;
    }
  }
  return seconds;
}

// Seconds of curl fetching the course page, then the lessons `parallelMax` at a time (0: one after
// the other, in the same process as the course page).
double TimeCurl(const DemoCourseSite& site, const std::string& workDirectory, int parallelMax) {
  std::vector<std::string> lessons = LessonAddresses(site);
  double seconds = 0;
  int expected = kLessonCount;
  if (parallelMax > 0) {
    const CurlCliRun course = FetchWithCurlCli({site.CourseAddress()}, workDirectory);
    if (course.okResponses != 1) {
      std::fprintf(stderr, "FAILED: curl did not fetch the course page\n");
      return -1;
    }
    seconds += course.seconds;
  } else {
    lessons.insert(lessons.begin(), site.CourseAddress());
    ++expected;
  }
  const CurlCliRun run = FetchWithCurlCli(lessons, workDirectory, parallelMax);
  if (run.exitStatus != 0 || run.okResponses != expected) {
    std::fprintf(stderr, "FAILED: curl exited with %d after %d of %d answers with status 200\n",
                 run.exitStatus, run.okResponses, expected);
    return -1;
  }
  return seconds + run.seconds;
}

struct Pair {
  const char* ours;
  const char* theirs;
  const char* goal;
  double limit;
  std::function<double()> timeOurs;
  std::function<double()> timeTheirs;
  std::vector<double> oursSeconds;
  std::vector<double> theirsSeconds;
};

int RunBenchmark(int rounds, const std::string& workDirectory) {
  InitializePageAccess();
  DemoCourseSite site(kLessonCount);
  site.SetResponseDelay(kDelayMs);
  if (!site.Start(0)) {
    std::fprintf(stderr, "FAILED: the demo course site could not listen on a loopback port\n");
    return 1;
  }
  Pair pairs[] = {
      {"harvest --jobs 8 (ours)",
       "curl --parallel-max 8 (baseline)",
       "harvest_jobs8_vs_curl_parallel",
       1.0,
       [&] { return TimeHarvest(site, kJobs); },
       [&] { return TimeCurl(site, workDirectory, kJobs); },
       {},
       {}},
      {"harvest --jobs 1 (ours)",
       "curl one after another (baseline)",
       "harvest_jobs1_vs_curl_sequential",
       1.05,
       [&] { return TimeHarvest(site, 1); },
       [&] { return TimeCurl(site, workDirectory, 0); },
       {},
       {}},
  };
  // Round 0 warms up and is not counted; the order alternates so neither always goes first.
  for (int round = 0; round <= rounds; ++round) {
    for (Pair& pair : pairs) {
      const bool oursFirst = round % 2 == 0;
      const double first = oursFirst ? pair.timeOurs() : pair.timeTheirs();
      const double second = oursFirst ? pair.timeTheirs() : pair.timeOurs();
      if (first < 0 || second < 0) {
        return 1;
      }
      if (round > 0) {
        pair.oursSeconds.push_back(oursFirst ? first : second);
        pair.theirsSeconds.push_back(oursFirst ? second : first);
      }
    }
  }
  std::printf("%d lessons, every answer held %d ms, %d rounds each\n", kLessonCount, kDelayMs,
              rounds);
  for (const Pair& pair : pairs) {
    PrintRounds(pair.ours, pair.oursSeconds);
    PrintRounds(pair.theirs, pair.theirsSeconds);
  }
  for (const Pair& pair : pairs) {
    std::printf("goal %s %.2f <= %g\n", pair.goal,
                Median(pair.oursSeconds) / Median(pair.theirsSeconds), pair.limit);
  }
  return 0;
}

}  // namespace
}  // namespace ch

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const ch::TempDirectory work;
  return ch::RunBenchmark(rounds, work.Path().string());
}
