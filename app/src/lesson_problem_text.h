// Why a lesson has no video address, as the window tells its user.
#pragma once

#include <QString>

#include "harvest/lesson.h"

namespace ch {

// A short Chinese sentence naming the lesson page, with the network's own words where it failed;
// "" when the lesson has a video address.
QString LessonProblemText(const Lesson& lesson);

}  // namespace ch
