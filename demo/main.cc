// demo-course-site [--port N] [--lessons N] [--delay-ms D] [--list]: serves the demo course on
// 127.0.0.1 until it gets SIGINT or SIGTERM; with --delay-ms every answer is held D ms before its
// first byte, as a distant server's would be. It first prints "demo course site: " and the course
// address; with
// --list, then one line per lesson: "lesson", its number, title (UTF-8) and video address,
// tab-separated, so that scripts read what it serves instead of copying it.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "course_site.h"

namespace {

bool HasFlag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) {
      return true;
    }
  }
  return false;
}

void ListLessons(const ch::DemoCourseSite& site) {
  const auto& titles = site.Titles();
  for (int number = 1; number <= static_cast<int>(titles.size()); ++number) {
    std::cout << "lesson\t" << number << '\t' << titles[number - 1] << '\t'
              << site.VideoAddress(number) << '\n';
  }
}

int IntOption(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) {
      return std::atoi(argv[i + 1]);
    }
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  // Blocked before any thread starts, so that only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const int port = IntOption(argc, argv, "--port", ch::DemoCourseSite::kDefaultPort);
  ch::DemoCourseSite site(IntOption(argc, argv, "--lessons", 12));
  site.SetResponseDelay(IntOption(argc, argv, "--delay-ms", 0));
  if (!site.Start(port)) {
    std::cerr << "demo course site: cannot listen on 127.0.0.1:" << port << std::endl;
    return 1;
  }
  std::cout << "demo course site: " << site.CourseAddress() << '\n';
  if (HasFlag(argc, argv, "--list")) {
    ListLessons(site);
  }
  std::cout << std::flush;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  site.Stop();
  return 0;
}
