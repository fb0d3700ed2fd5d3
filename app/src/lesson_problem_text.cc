/*
 * Turns a lesson's problem kind into the Chinese sentence the window shows in its list. It fills
 * in the lesson page's address and, where the network failed or answered with an error, the
 * network outcome's own description.
 */
#include "lesson_problem_text.h"

#include "qt_text.h"

namespace ch {

QString LessonProblemText(const Lesson& lesson) {
  const QString page = ToQString(lesson.lessonAddress);
  const QString network = QString::fromStdString(DescribeOutcome(lesson.problem.outcome));
  switch (lesson.problem.kind) {
    case LessonProblemKind::kNone:
      return {};
    case LessonProblemKind::kNoLessonAddress:
      return QStringLiteral("课程列表里这一课的链接没有地址");
    case LessonProblemKind::kLessonPageUnreachable:
      return QStringLiteral("无法获取课程页面 %1：%2").arg(page, network);
    case LessonProblemKind::kLessonPageErrorStatus:
      return QStringLiteral("课程页面 %1 返回 %2").arg(page, network);
    case LessonProblemKind::kNoPlayerBlock:
      return QStringLiteral("课程页面 %1 里没有播放器").arg(page);
    case LessonProblemKind::kNoVideoAddress:
      return QStringLiteral("课程页面 %1 的播放器里没有视频地址").arg(page);
  }
  // Reached only when the kind holds a value outside the cases listed above.
  return {};
}

}  // namespace ch
