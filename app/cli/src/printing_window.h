// The harvest's window on a command line: each lesson written in the chosen format as it arrives,
// and why it lacks an address on standard error.
#pragma once

#include <ostream>
#include <vector>

#include "cli/lesson_writer.h"
#include "harvest/harvest.h"

namespace ch {

class PrintingWindow : public HarvestWindow {
 public:
  // `courseAddress` as GBK bytes; `problems` null: problems are not shown. With `keepLessons`
  // the lessons are kept for Lessons() (for a download after the run).
  PrintingWindow(Text courseAddress, LessonWriter& writer, std::ostream& out,
                 std::ostream* problems, bool keepLessons);

  Text ReadCourseAddress() override { return courseAddress_; }
  void AddLesson(const Lesson& lesson) override;

  int LessonCount() const { return lessonCount_; }
  int LessonsWithoutAddress() const { return withoutAddress_; }
  // The lessons in page order, when kept.
  const std::vector<Lesson>& Lessons() const { return lessons_; }

 private:
  Text courseAddress_;
  LessonWriter& writer_;
  std::ostream& out_;
  std::ostream* problems_;
  int lessonCount_ = 0;
  int withoutAddress_ = 0;
  bool keepLessons_ = false;
  std::vector<Lesson> lessons_;
};

}  // namespace ch
