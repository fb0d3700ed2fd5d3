// The harvest: turns the course-page address in the window's URL box into one lesson per link of
// the page's course list, each with its title and the video address from its lesson page.
#pragma once

#include "harvest/lesson.h"
#include "regex/regex_object.h"
#include "text/text.h"

namespace ch {

// What a harvest needs of the window. Each call returns once the window has carried it out. A
// window that is closing carries out nothing and returns at once (the address then reads as the
// absent text), so a harvest never waits on a window that is going away.
class HarvestWindow {
 public:
  virtual ~HarvestWindow() = default;
  // The current text of the URL box, as GBK bytes.
  virtual Text ReadCourseAddress() = 0;
  // Appends a row labelled lesson.label, lesson.videoAddress to CourseAddresses and lesson.title to
  // CourseNames; the window thread sees the three together.
  virtual void AddLesson(const Lesson& lesson) = 0;
};

// One run, on the calling thread: reads the address, fetches the course page, matches every
// lesson link of its course-list section with `linkMatcher`, then, strictly one after the other
// in page order, fetches each lesson page and hands the lesson to the window. Failures are not
// reported: an unreachable page gives no lessons, a lesson page without a player gives an empty
// video address, and so on. A run whose thread's cancel switch is set (http/cancel_switch.h)
// stops before its next lesson.
void HarvestCourses(HarvestWindow& window, RegexObject& linkMatcher);

}  // namespace ch
