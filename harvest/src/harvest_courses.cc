#include "harvest/course_page.h"
#include "harvest/harvest.h"
#include "http/cancel_switch.h"
#include "http/page_request.h"

namespace ch {

void HarvestCourses(HarvestWindow& window, RegexObject& linkMatcher) {
  const Text courseAddress = window.ReadCourseAddress();
  const Text coursePage = FetchPageText(courseAddress);
  // Handed over, not copied: the section can be most of a large page.
  Text section = CourseListSection(coursePage);
  linkMatcher.Create(kLessonLinkPattern, std::move(section), /*ignoreCase=*/false,
                     /*multiline=*/true,
                     /*global=*/true);
  const int matchCount = linkMatcher.MatchCount();
  // A cancelled run stops here: its later requests would all be refused, and cutting out and
  // handing over the rest of a large course would keep the worker, and whoever joins it, busy.
  for (int number = 1; number <= matchCount && !ThisThreadIsCancelled(); ++number) {
    const Text match = linkMatcher.MatchText(number);
    Lesson lesson;
    lesson.number = number;
    lesson.title = LessonTitle(match);
    // The lesson page is requested even when its address came out empty.
    lesson.videoAddress = VideoAddress(FetchPageText(LessonAddress(match)));
    lesson.label = LessonLabel(number, lesson.title);
    window.AddLesson(lesson);
  }
}

}  // namespace ch
