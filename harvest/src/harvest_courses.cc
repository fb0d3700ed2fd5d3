#include "harvest/course_page.h"
#include "harvest/harvest.h"
#include "http/cancel_switch.h"
#include "http/page_access.h"
#include "http/page_request.h"
#include "lesson_address.h"
#include "lesson_pages.h"

namespace ch {
namespace {

RunProblem CourseProblem(const Text& coursePage, const PageOutcome& outcome, int linkCount) {
  RunProblem problem;
  if (linkCount > 0) {
    return problem;
  }
  problem.outcome = outcome;
  if (!outcome.Ok() && outcome.failure != PageFailure::kHttpStatus) {
    problem.kind = RunProblemKind::kCoursePageUnreachable;
  } else if (HasCourseList(coursePage)) {
    problem.kind = RunProblemKind::kNoLessonLink;
  } else if (outcome.failure == PageFailure::kHttpStatus) {
    problem.kind = RunProblemKind::kCoursePageErrorStatus;
  } else {
    problem.kind = RunProblemKind::kNoCourseList;
  }
  return problem;
}

// Why a lesson whose page gave `page` has no video address.
LessonProblem ProblemOf(const Lesson& lesson, const FetchedPage& page) {
  LessonProblem problem;
  if (!lesson.videoAddress.IsEmpty()) {
    return problem;
  }
  problem.outcome = page.outcome;
  if (lesson.lessonAddress.IsEmpty()) {
    problem.kind = LessonProblemKind::kNoLessonAddress;
  } else if (!page.outcome.Ok() && page.outcome.failure != PageFailure::kHttpStatus) {
    problem.kind = LessonProblemKind::kLessonPageUnreachable;
  } else if (page.outcome.failure == PageFailure::kHttpStatus) {
    problem.kind = LessonProblemKind::kLessonPageErrorStatus;
  } else if (!HasPlayerBlock(page.text)) {
    problem.kind = LessonProblemKind::kNoPlayerBlock;
  } else {
    problem.kind = LessonProblemKind::kNoVideoAddress;
  }
  return problem;
}

}  // namespace

HarvestReport HarvestCourses(HarvestWindow& window, RegexObject& linkMatcher) {
  return HarvestCourses(window, linkMatcher, HarvestOptions());
}

HarvestReport HarvestCourses(HarvestWindow& window, RegexObject& linkMatcher,
                             const HarvestOptions& options) {
  // A new run, perhaps after the user mended the network: every host gets a new chance.
  ForgetUnreachableHosts();
  HarvestReport report;
  report.courseAddress = window.ReadCourseAddress();
  FetchOptions fetchOptions;
  fetchOptions.proxy = options.proxy;
  fetchOptions.settings = options.settings;
  FetchedPage coursePage = FetchPage(report.courseAddress, fetchOptions);
  const Text courseFinalAddress(coursePage.outcome.finalUrl);
  // Handed over, not copied: the section can be most of a large page.
  Text section = CourseListSection(coursePage.text);
  linkMatcher.Create(kLessonLinkPattern, std::move(section), /*ignoreCase=*/false,
                     /*multiline=*/true,
                     /*global=*/true);
  const int matchCount = linkMatcher.MatchCount();
  report.problem = CourseProblem(coursePage.text, coursePage.outcome, matchCount);
  coursePage.text = Text();

  // Each lesson is cut out of its link just before its page is requested, and nothing of it is
  // kept once the window has it. The lesson page is requested even when its address came out
  // empty; a cancelled run stops before its next lesson (its requests would all be refused).
  const auto prepare = [&](int number) {
    const Text match = linkMatcher.MatchText(number);
    Lesson lesson;
    lesson.number = number;
    lesson.title = LessonTitle(match);
    lesson.label = LessonLabel(number, lesson.title);
    lesson.lessonAddress = LessonAddressToRequest(LessonAddress(match), courseFinalAddress);
    return lesson;
  };
  const auto deliver = [&](Lesson lesson, FetchedPage page) {
    lesson.videoAddress = VideoAddress(page.text);
    lesson.problem = ProblemOf(lesson, page);
    window.AddLesson(lesson);
    ++report.lessonCount;
  };
  FetchLessonPages(matchCount, options.jobs, fetchOptions, prepare, deliver);
  return report;
}

}  // namespace ch
