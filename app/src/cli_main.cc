// course-harvest-cli URL: runs the harvest of the window program from a command line and prints
// one line per lesson as it arrives: number, title and video address, tab-separated, in UTF-8.
// Exit code 0 when at least one lesson was found, 1 otherwise.
#include <iostream>
#include <string>

#include "harvest/harvest.h"
#include "http/page_access.h"
#include "text/gbk_codec.h"

namespace ch {
namespace {

class PrintingWindow : public HarvestWindow {
 public:
  explicit PrintingWindow(std::string courseAddressUtf8)
      : courseAddress_(Utf8ToGbk(courseAddressUtf8)) {}

  Text ReadCourseAddress() override { return courseAddress_; }

  void AddLesson(const Lesson& lesson) override {
    std::cout << lesson.number << '\t' << GbkToUtf8(lesson.title.View()) << '\t'
              << GbkToUtf8(lesson.videoAddress.View()) << '\n'
              << std::flush;
    ++lessonCount_;
  }

  int LessonCount() const { return lessonCount_; }

 private:
  Text courseAddress_;
  int lessonCount_ = 0;
};

int RunCli(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: course-harvest-cli URL\n";
    return 2;
  }
  InitializePageAccess();
  PrintingWindow window(argv[1]);
  RegexObject linkMatcher;
  HarvestCourses(window, linkMatcher);
  if (window.LessonCount() == 0) {
    std::cerr << "course-harvest-cli: no lessons found at " << argv[1]
              << " (the page is unreachable or holds no course list)\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace ch

int main(int argc, char** argv) {
  return ch::RunCli(argc, argv);
}
