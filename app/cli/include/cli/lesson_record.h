// One harvested lesson as the command line writes it: every text in UTF-8.
#pragma once

#include <optional>
#include <string>

namespace ch {

struct LessonRecord {
  int number = 0;
  std::string title;
  // The video address; empty when the lesson has none.
  std::string address;
  // The lesson page's address as the course page links it.
  std::string lessonPage;
  // Why the address is empty; none when the lesson has one.
  std::optional<std::string> problem;
};

}  // namespace ch
