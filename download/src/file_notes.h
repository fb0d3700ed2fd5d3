// Short texts kept with a file of the folder: which lesson a video or a .part holds, and what a
// .part was fetched from. Each is an extended attribute "user.course-harvest.<note>", which moves
// with the file and vanishes with it; on a file system without extended attributes (or without
// room for that one), a hidden file ".<name>.<note>" beside it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "download/result.h"
#include "folder.h"

namespace ch {

// The lesson's video address.
inline constexpr char kSourceNote[] = "source";
// A .part's validator and length, for its resume.
inline constexpr char kResumeNote[] = "resume";

inline constexpr char kNoteAttributePrefix[] = "user.course-harvest.";

// Records `value` as `note` of the regular file `file`.
Status WriteNote(const Folder& folder, std::string_view file, std::string_view note,
                 std::string_view value);
// The recorded note, or nullopt when none is recorded or `file` is no regular file.
std::optional<std::string> ReadNote(const Folder& folder, std::string_view file,
                                    std::string_view note);
// Moves the hidden notes of `from` along when `from` was renamed to `to`; nothing to do for
// notes in attributes.
Status MoveNotes(const Folder& folder, std::string_view from, std::string_view to);
// Removes `note` of `file`, wherever it is kept.
void RemoveNote(const Folder& folder, std::string_view file, std::string_view note);
// Removes the file or link `file` and any hidden notes it has; what cannot be removed stays.
void RemoveWithNotes(const Folder& folder, std::string_view file);

// The hidden companion that holds `note` of `file` where attributes cannot.
std::string NoteFileName(std::string_view file, std::string_view note);

}  // namespace ch
