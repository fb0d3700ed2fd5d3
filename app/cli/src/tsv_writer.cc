/*
 * Writes a lesson as one tab-separated line: its number, then the title and address passed through
 * EscapeTsvField.
 */
#include "cli/control_escape.h"
#include "lesson_writers.h"

namespace ch {

bool TsvWriter::Write(const LessonRecord& lesson) {
  out_ << lesson.number << '\t' << EscapeTsvField(lesson.title) << '\t'
       << EscapeTsvField(lesson.address) << '\n';
  return true;
}

}  // namespace ch
