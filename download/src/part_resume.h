// Completing a lesson's .part with range requests from its end, until the answers agree that it
// is whole: a 206 is appended only where it starts at the .part's end and agrees with what the
// .part was fetched from, a 416 "bytes */N" with N the .part's size says it is whole, and a 200
// replaces the .part with the whole file.
#pragma once

#include <string>

#include "lesson_run.h"

namespace ch {

// Fails as data loss when an answer disagrees with the .part (another validator or length):
// the caller starts over rather than splice.
Status CompletePart(LessonRun& run, const std::string& partName);

}  // namespace ch
