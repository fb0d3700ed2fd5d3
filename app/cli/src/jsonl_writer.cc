#include <nlohmann/json.hpp>

#include "lesson_writers.h"

namespace ch {

bool JsonLinesWriter::Write(const LessonRecord& lesson) {
  nlohmann::ordered_json object = {
      {"number", lesson.number},         {"title", lesson.title}, {"address", lesson.address},
      {"lessonPage", lesson.lessonPage}, {"problem", nullptr},
  };
  if (lesson.problem) {
    object["problem"] = *lesson.problem;
  }
  // Bytes that are not UTF-8 become U+FFFD rather than ending the run; control characters are
  // written as \u00XX escapes.
  out_ << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  return true;
}

}  // namespace ch
