// Which lesson a finished video file holds, so that a rerun knows its own file from another
// lesson's file of the same name. It is recorded in the extended attribute
// "user.course-harvest.source" (the lesson's video address), which moves with the file and
// vanishes with it; on a file system without extended attributes, in a hidden file
// ".<name>.source" beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "download/result.h"

namespace ch {

inline constexpr char kLessonSourceAttribute[] = "user.course-harvest.source";

// Records `source` on `file` (before it gets its final name, so the name never shows without it).
Status MarkLessonSource(const std::filesystem::path& file, std::string_view source);
// Moves a hidden ".source" file along when `from` is renamed to `to`; nothing to do when the
// source is in an extended attribute.
Status MoveLessonSource(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes `file` and the hidden ".source" file it may have; a file that is not there is no error.
void RemoveLessonFile(const std::filesystem::path& file);
// The recorded source, or null when none is recorded.
std::optional<std::string> LessonSource(const std::filesystem::path& file);

struct FinalPath {
  std::filesystem::path path;
  bool alreadyThere = false;  // the file is there, complete, and holds this lesson
};

// Where the lesson's file goes in `folder`: the first of "第N课 title.ext", "第N课 title (2).ext",
// ... that is free, or that already holds the lesson with this `source` (then alreadyThere).
Result<FinalPath> ChooseFinalPath(const std::filesystem::path& folder, int number,
                                  std::string_view gbkTitle, std::string_view source,
                                  std::string_view extension = "mp4");

}  // namespace ch
