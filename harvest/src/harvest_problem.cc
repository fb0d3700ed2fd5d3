/*
 * Turns the problem kind of a lesson or of a run into one English line for messages and tooltips.
 * It inserts the address and, for the unreachable and error-status kinds, DescribeOutcome's
 * account of the request. Unreachable pages read "cannot fetch ADDRESS: reason", error statuses
 * put the outcome first and end in " at ADDRESS", and kNone gives the empty string.
 */
#include "harvest/harvest_problem.h"

namespace ch {

std::string DescribeLessonProblem(const LessonProblem& problem, const std::string& address) {
  switch (problem.kind) {
    case LessonProblemKind::kNone:
      return "";
    case LessonProblemKind::kNoLessonAddress:
      return "the course list links the lesson to no address";
    case LessonProblemKind::kLessonPageUnreachable:
      return "cannot fetch " + address + ": " + DescribeOutcome(problem.outcome);
    case LessonProblemKind::kLessonPageErrorStatus:
      return DescribeOutcome(problem.outcome) + " at " + address;
    case LessonProblemKind::kNoPlayerBlock:
      return "the lesson page " + address + " holds no player block";
    case LessonProblemKind::kNoVideoAddress:
      return "the player block of " + address + " holds no video address";
  }
  // Reached only for a value outside the enumerators, for example one made by a cast; it then
  // answers as kNone does.
  return "";
}

std::string DescribeRunProblem(const RunProblem& problem, const std::string& address) {
  switch (problem.kind) {
    case RunProblemKind::kNone:
      return "";
    case RunProblemKind::kCoursePageUnreachable:
      return "cannot fetch " + address + ": " + DescribeOutcome(problem.outcome);
    case RunProblemKind::kCoursePageErrorStatus:
      return DescribeOutcome(problem.outcome) + " at " + address;
    case RunProblemKind::kNoCourseList:
      return "the page " + address + " holds no course list";
    case RunProblemKind::kNoLessonLink:
      return "the course list of " + address + " holds no lesson link";
  }
  return "";
}

}  // namespace ch
