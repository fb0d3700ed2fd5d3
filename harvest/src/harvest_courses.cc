#include "harvest/course_page.h"
#include "harvest/harvest.h"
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
  for (int number = 1; number <= matchCount; ++number) {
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
