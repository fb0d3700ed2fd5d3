// The name of a lesson's video file: "第N课 title.mp4" in UTF-8, made from the harvested GBK title.
//
// The title is made safe for one file name inside the chosen folder: a "/", a NUL, a control
// character (C0, DEL or C1) becomes "_"; leading dots and spaces and trailing spaces are dropped,
// so that the name never starts a hidden file, a "." or a ".." (and since the name starts with
// "第N课", it cannot be one anyway); a title that is empty then gives "第N课.mp4". The whole name
// is at most 255 bytes (the usual file-name limit), the title being cut at a UTF-8 character
// boundary to fit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ch {

inline constexpr size_t kMaxFileNameBytes = 255;

// The title in UTF-8, made safe as above, but not shortened.
std::string SafeTitle(std::string_view gbkTitle);

// "第N课 title.extension"; with `copy` above 1, "第N课 title (copy).extension", for a lesson whose
// name is taken by another lesson's file.
std::string LessonFileName(int number, std::string_view gbkTitle,
                           std::string_view extension = "mp4", int copy = 1);

// A name derived from `name` with `prefix` and `suffix` around it (".name.staging"). When the
// whole would exceed 255 bytes, `name` is cut at a UTF-8 character boundary and followed by "~"
// and a digest of the whole name, so that two long names that differ only in their ends still
// derive two names.
std::string DerivedFileName(std::string_view prefix, std::string_view name,
                            std::string_view suffix);

}  // namespace ch
