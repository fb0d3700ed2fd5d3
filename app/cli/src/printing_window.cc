/*
 * Receives lessons from the harvest one at a time and converts each from GBK into a UTF-8
 * LessonRecord. It writes the record at once through the chosen LessonWriter and keeps the counts
 * that Run uses for its exit code.
 */
#include "printing_window.h"

#include "cli/control_escape.h"
#include "text/gbk_codec.h"

namespace ch {
namespace {

LessonRecord RecordOf(const Lesson& lesson) {
  LessonRecord record;
  record.number = lesson.number;
  record.title = GbkToUtf8(lesson.title.View());
  record.address = GbkToUtf8(lesson.videoAddress.View());
  record.lessonPage = GbkToUtf8(lesson.lessonAddress.View());
  // A problem text is built only for a real problem; the UTF-8 lesson page is passed so the
  // description can name it.
  if (lesson.problem.kind != LessonProblemKind::kNone) {
    record.problem = DescribeLessonProblem(lesson.problem, record.lessonPage);
  }
  return record;
}

}  // namespace

PrintingWindow::PrintingWindow(Text courseAddress, LessonWriter& writer, std::ostream& out,
                               std::ostream* problems, bool keepLessons)
    : courseAddress_(std::move(courseAddress)),
      writer_(writer),
      out_(out),
      problems_(problems),
      keepLessons_(keepLessons) {}

void PrintingWindow::AddLesson(const Lesson& lesson) {
  const LessonRecord record = RecordOf(lesson);
  const bool written = writer_.Write(record);
  // Each line as it arrives, for whoever reads the output while the run goes on.
  out_.flush();
  ++lessonCount_;
  if (record.address.empty()) {
    ++withoutAddress_;
  }
  // One line per lesson that has a problem or that the writer left out; an M3U lesson left out
  // without a problem reads "no video address (left out of the playlist)".
  if (problems_ != nullptr && (record.problem || !written)) {
    *problems_ << "lesson " << record.number << ": "
               << EscapeTsvField(record.problem.value_or("no video address"))
               << (written ? "" : " (left out of the playlist)") << '\n'
               << std::flush;
  }
  if (keepLessons_) {
    // A copy of the lesson, kept only when a download follows the harvest.
    lessons_.push_back(lesson);
  }
}

}  // namespace ch
