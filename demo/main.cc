// demo-course-site [--port N] [--lessons N]: serves the demo course on 127.0.0.1 until it gets
// SIGINT or SIGTERM.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "course_site.h"

namespace {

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
  if (!site.Start(port)) {
    std::cerr << "demo course site: cannot listen on 127.0.0.1:" << port << std::endl;
    return 1;
  }
  std::cout << "demo course site: " << site.CourseAddress() << std::endl;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  site.Stop();
  return 0;
}
