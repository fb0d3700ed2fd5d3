// Which lesson a finished video file holds, so that a rerun knows its own file from another
// lesson's file of the same name: its source note (file_notes.h), the lesson's video address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "download/result.h"
#include "folder.h"

namespace ch {

struct FinalName {
  std::string name;
  bool alreadyThere = false;  // the file is there, complete, and holds this lesson
};

// `name` is a regular file of the folder (a finished video or a .part) noted with `source`.
bool HoldsLesson(const Folder& folder, std::string_view name, std::string_view source);

// The name of a finished file of lesson `number` with this `source` in the folder, under any
// extension ("第N课 title.mp4", "第N课 title (2).flv", ...); nullopt when there is none. A .part
// or a hidden file is never a finished one.
Result<std::optional<std::string>> FindLessonFile(const Folder& folder, int number,
                                                  std::string_view source);

// Where the lesson's file goes in the folder: the first of "第N课 title.ext",
// "第N课 title (2).ext", ... that is free, or that already holds the lesson with this `source`
// (then alreadyThere).
Result<FinalName> ChooseFinalName(const Folder& folder, int number, std::string_view gbkTitle,
                                  std::string_view source, std::string_view extension = "mp4");

}  // namespace ch
