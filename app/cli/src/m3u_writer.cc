#include "cli/control_escape.h"
#include "lesson_writers.h"

namespace ch {

void M3uWriter::Begin() {
  out_ << "#EXTM3U\n";
}

bool M3uWriter::Write(const LessonRecord& lesson) {
  if (lesson.address.empty()) {
    return false;
  }
  // M3U has no escapes: a byte that would break the line becomes a space, all else stays.
  out_ << "#EXTINF:-1,第" << lesson.number << "课 " << ControlsAsSpaces(lesson.title) << '\n'
       << ControlsAsSpaces(lesson.address) << '\n';
  return true;
}

}  // namespace ch
