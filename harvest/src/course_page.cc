/*
 * Cuts the pieces of a course page, a lesson link and a lesson page out by fixed GBK byte markers,
 * each through TextBetween or a FindText probe. The Has functions let the harvest tell a page that
 * lacks a marker from one whose piece is merely empty. VideoAddress cuts in two steps, first the
 * player block and then the address inside it, so a "src : '" outside the block is never taken.
 */
#include "harvest/course_page.h"

namespace ch {
namespace {

// The markers of the course site's pages, matched byte for byte (GBK).
constexpr char kCourseListMarker[] = "\xbf\xce\xb3\xcc\xc1\xd0\xb1\xed";  // 课程列表
constexpr char kCourseListEnd[] = "</table>";
constexpr char kTitleStart[] = "\">";
constexpr char kTitleEnd[] = "<";
constexpr char kAddressStart[] = "href=\"";
constexpr char kAddressEnd[] = "\"";
constexpr char kPlayerStart[] = "m3u8',";
constexpr char kPlayerEnd[] = "jsUrl";
constexpr char kVideoStart[] = "src : '";
constexpr char kVideoEnd[] = "',";
constexpr char kLabelPrefix[] = "\xb5\xda";              // 第
constexpr char kLabelSuffix[] = "\xbf\xce\x20\x20\x20";  // 课 and three spaces

}  // namespace

Text CourseListSection(const Text& coursePage) {
  return TextBetween(coursePage, kCourseListMarker, kCourseListEnd);
}

bool HasCourseList(const Text& coursePage) {
  return FindText(coursePage, kCourseListMarker) != -1;
}

Text LessonTitle(const Text& linkMatch) {
  return TextBetween(linkMatch, kTitleStart, kTitleEnd);
}

Text LessonAddress(const Text& linkMatch) {
  return TextBetween(linkMatch, kAddressStart, kAddressEnd);
}

Text VideoAddress(const Text& lessonPage) {
  const Text playerBlock = TextBetween(lessonPage, kPlayerStart, kPlayerEnd);
  return TextBetween(playerBlock, kVideoStart, kVideoEnd);
}

bool HasPlayerBlock(const Text& lessonPage) {
  const int start = FindText(lessonPage, kPlayerStart);
  // The end marker is searched from the start marker's position on, so a "jsUrl" that only comes
  // before "m3u8'," does not count as a player block.
  return start != -1 && FindText(lessonPage, kPlayerEnd, start) != -1;
}

Text LessonLabel(int number, const Text& title) {
  return ConcatText(kLabelPrefix, IntToText(number), kLabelSuffix, title);
}

}  // namespace ch
