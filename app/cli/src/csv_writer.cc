#include "cli/control_escape.h"
#include "lesson_writers.h"

namespace ch {
namespace {

constexpr char kRecordEnd[] = "\r\n";

// One field per RFC 4180: quoted, with quotes doubled, when it holds a comma, a quote or a line
// break.
std::string CsvField(std::string_view raw) {
  const std::string field = EscapeControlsKeepingLineBreaks(raw);
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    return field;
  }
  std::string quoted = "\"";
  for (const char c : field) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace

void CsvWriter::Begin() {
  out_ << "number,title,address,lessonPage,problem" << kRecordEnd;
}

bool CsvWriter::Write(const LessonRecord& lesson) {
  out_ << lesson.number << ',' << CsvField(lesson.title) << ',' << CsvField(lesson.address) << ','
       << CsvField(lesson.lessonPage) << ',' << CsvField(lesson.problem.value_or("")) << kRecordEnd;
  return true;
}

}  // namespace ch
