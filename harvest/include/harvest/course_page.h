// What the harvest cuts out of a course page, a lesson link and a lesson page. Every cut is one
// TextBetween, so a missing start marker does not give "": see text.h for what it gives then.
#pragma once

#include "text/text.h"

namespace ch {

// The link pattern run over the course-list section: each match starts with the lower-case bytes
// "<a href=" and ends at the first "</a>" after it on the same line.
inline constexpr char kLessonLinkPattern[] = "<a href=.*?</a>";

// The stretch between "课程列表" and the first "</table>" after it.
Text CourseListSection(const Text& coursePage);
// True when the page holds "课程列表".
bool HasCourseList(const Text& coursePage);
// The text between the first "\">" and the next "<" of one link match.
Text LessonTitle(const Text& linkMatch);
// The text between "href=\"" and the next "\"" of one link match.
Text LessonAddress(const Text& linkMatch);
// The address between "src : '" and "'," inside the player block, which lies between "m3u8',"
// and "jsUrl" on the lesson page.
Text VideoAddress(const Text& lessonPage);
// True when the page holds "m3u8'," with "jsUrl" after it.
bool HasPlayerBlock(const Text& lessonPage);
// "第" + number + "课   " (three spaces) + title.
Text LessonLabel(int number, const Text& title);

}  // namespace ch
