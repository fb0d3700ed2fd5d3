// A harvested lesson, as the harvest hands it to the window.
#pragma once

#include "harvest/harvest_problem.h"
#include "text/text.h"

namespace ch {

struct Lesson {
  int number = 0;     // the match number within its run, from 1
  Text label;         // "第" number "课   " title: the row's first column
  Text title;         // goes to CourseNames
  Text videoAddress;  // goes to CourseAddresses
  // The lesson page's address as requested: the link's, resolved against the course page's
  // address when the link is relative.
  Text lessonAddress;
  // Why `videoAddress` is empty; kNone when it is not.
  LessonProblem problem;
};

}  // namespace ch
