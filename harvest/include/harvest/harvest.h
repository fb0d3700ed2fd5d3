// The harvest: turns the course-page address in the window's URL box into one lesson per link of
// the page's course list, each with its title and the video address from its lesson page.
#pragma once

#include "harvest/harvest_problem.h"
#include "harvest/lesson.h"
#include "http/page_request_types.h"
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

// What a run may change of the window's defaults.
struct HarvestOptions {
  // Lesson pages fetched this many at a time (1: strictly one after the other); the lessons still
  // reach the window one by one in page order.
  int jobs = 1;
  // The proxy's "host:port" for every request; empty: direct connections.
  Text proxy;
  // The limits of every request.
  TransferSettings settings;
};

// What a run found besides its lessons.
struct HarvestReport {
  int lessonCount = 0;
  // Why no lesson was found; kNone when one was.
  RunProblem problem;
  // The course page's address as requested.
  Text courseAddress;
};

// One run, on the calling thread: reads the address, fetches the course page, matches every
// lesson link of its course-list section with `linkMatcher`, then, strictly one after the other
// in page order, fetches each lesson page and hands the lesson to the window. Failures flow on as
// empty values: an unreachable page gives no lessons, a lesson page without a player gives an
// empty video address, and so on; each lesson says why its address is empty, and the report says
// why a run found no lesson. A relative lesson link is resolved against the course page's address
// after redirections. Hosts remembered as unreachable by earlier runs are tried again. A run whose
// thread's cancel switch is set (http/cancel_switch.h) stops before its next lesson.
HarvestReport HarvestCourses(HarvestWindow& window, RegexObject& linkMatcher);
// The same, with lesson pages fetched `options.jobs` at a time through `options.proxy`; with the
// defaults, exactly the run above.
HarvestReport HarvestCourses(HarvestWindow& window, RegexObject& linkMatcher,
                             const HarvestOptions& options);

}  // namespace ch
