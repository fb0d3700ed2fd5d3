// Why a lesson has no video address, and why a run found no lesson: what the harvest reports
// besides its rows, for the command line's messages and the window's tooltips.
#pragma once

#include <string>

#include "http/page_outcome.h"

namespace ch {

enum class LessonProblemKind {
  kNone,                   // the lesson has a video address
  kNoLessonAddress,        // the link holds no lesson address
  kLessonPageUnreachable,  // no answer for the lesson page (the outcome says why)
  kLessonPageErrorStatus,  // the lesson page answered with a status of 400 or above
  kNoPlayerBlock,          // the lesson page holds no player block
  kNoVideoAddress,         // the player block holds no video address
};

struct LessonProblem {
  LessonProblemKind kind = LessonProblemKind::kNone;
  // The lesson page's request, for the two kinds that concern it.
  PageOutcome outcome;
};

enum class RunProblemKind {
  kNone,                   // at least one lesson was found
  kCoursePageUnreachable,  // no answer for the course page (the outcome says why)
  kCoursePageErrorStatus,  // the course page answered with 400 or above and holds no course list
  kNoCourseList,           // the course page holds no course list
  kNoLessonLink,           // the course list holds no lesson link
};

struct RunProblem {
  RunProblemKind kind = RunProblemKind::kNone;
  PageOutcome outcome;
};

// One line of English, naming `address` (the lesson page's or the course page's, UTF-8) where it
// helps: "HTTP 404 at http://...", "the lesson page http://... holds no player block", ...; ""
// for kNone.
std::string DescribeLessonProblem(const LessonProblem& problem, const std::string& address);
std::string DescribeRunProblem(const RunProblem& problem, const std::string& address);

}  // namespace ch
