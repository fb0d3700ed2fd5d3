// Giving a complete .part its final file: an MP4 as it is, another container remuxed into an
// MP4 when libavformat can, or else kept under its own extension. A .part that libavformat
// cannot read as media (an error page, say) fails the lesson and is removed with its notes.
#pragma once

#include <string>

#include "lesson_run.h"

namespace ch {

Status FinishPlain(LessonRun& run, const std::string& partName);

}  // namespace ch
