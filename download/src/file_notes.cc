/*
 * Keeps short named notes for files of a Folder. Each note goes into an extended attribute named
 * kNoteAttributePrefix plus the note, or, where the file system refuses the attribute, into a
 * hidden companion file named by NoteFileName. WriteNote tries the attribute first and falls back
 * to the companion. ReadNote reads the attribute and, when there is none, the companion.
 * Attributes travel with their file, so MoveNotes, RemoveNote and RemoveWithNotes only need to
 * keep the companions in step.
 */
#include "file_notes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "download/lesson_file_name.h"

namespace ch {
namespace {

// The notes that MoveNotes and RemoveWithNotes handle; the companion of a note not listed here
// stays behind when its file is renamed or removed.
constexpr const char* kNotes[] = {kSourceNote, kResumeNote};
// Cap passed to ReadWhole; a larger companion is read as no note.
constexpr size_t kMostNoteBytes = 1 << 20;

std::string AttributeName(std::string_view note) {
  return kNoteAttributePrefix + std::string(note);
}

// No extended attributes here, or none of that size: the hidden file takes the note instead.
bool AttributeRefused(int error) {
  // Only these errors lead to the companion; any other error is reported as a write failure of the
  // file.
  return error == ENOTSUP || error == EOPNOTSUPP || error == E2BIG || error == ENOSPC ||
         error == ERANGE;
}

std::optional<std::string> ReadAttribute(int descriptor, const std::string& name) {
  // A null buffer with size 0 asks only for the value's length.
  const ssize_t needed = fgetxattr(descriptor, name.c_str(), nullptr, 0);
  if (needed < 0) {
    return std::nullopt;
  }
  std::string value(static_cast<size_t>(needed), '\0');
  const ssize_t size = fgetxattr(descriptor, name.c_str(), value.data(), value.size());
  if (size < 0) {
    return std::nullopt;
  }
  // The value can shrink between the two calls, so the string is cut to what the second call
  // returned. If the value grew, that call fails and no note is returned.
  value.resize(static_cast<size_t>(size));
  return value;
}

}  // namespace

std::string NoteFileName(std::string_view file, std::string_view note) {
  std::string suffix = ".";
  suffix += note;
  return DerivedFileName(".", file, suffix);
}

Status WriteNote(const Folder& folder, std::string_view file, std::string_view note,
                 std::string_view value) {
  // The attribute goes on the file opened as a regular file, never through a link, so nothing else
  // planted at the name gets the note.
  Result<FileDescriptor> opened = folder.OpenToRead(file);
  if (!opened) {
    return opened.Error();
  }
  if (fsetxattr(opened.Value().Get(), AttributeName(note).c_str(), value.data(), value.size(), 0) ==
      0) {
    folder.Remove(NoteFileName(file, note));  // an older hidden note would say otherwise
    return Done{};
  }
  if (!AttributeRefused(errno)) {
    return WriteFailure(folder.PathOf(file));
  }
  Result<FileWriter> hidden = folder.CreateFile(NoteFileName(file, note));
  if (!hidden) {
    return hidden.Error();
  }
  Status written = hidden.Value().Write(value);
  // Close syncs the companion only after a successful write; on a failed write the descriptor is
  // left to FileWriter's destructor.
  return written ? hidden.Value().Close() : written;
}

std::optional<std::string> ReadNote(const Folder& folder, std::string_view file,
                                    std::string_view note) {
  Result<FileDescriptor> opened = folder.OpenToRead(file);
  if (!opened) {
    return std::nullopt;
  }
  // An attribute, when present, wins over any companion.
  if (std::optional<std::string> value = ReadAttribute(opened.Value().Get(), AttributeName(note))) {
    return value;
  }
  Result<FileDescriptor> hidden = folder.OpenToRead(NoteFileName(file, note));
  if (!hidden) {
    return std::nullopt;
  }
  Result<std::string> text =
      ReadWhole(hidden.Value(), folder.PathOf(NoteFileName(file, note)), kMostNoteBytes);
  return text ? std::optional<std::string>(std::move(text.Value())) : std::nullopt;
}

Status MoveNotes(const Folder& folder, std::string_view from, std::string_view to) {
  for (const char* note : kNotes) {
    const std::string hidden = NoteFileName(from, note);
    Result<std::optional<EntryFacts>> there = folder.Look(hidden);
    // A failed Look counts as no companion. Only a failed rename is reported, and notes already
    // moved stay moved.
    if (there && there.Value()) {
      if (Status moved = folder.Rename(hidden, NoteFileName(to, note)); !moved) {
        return moved;
      }
    }
  }
  return Done{};
}

void RemoveNote(const Folder& folder, std::string_view file, std::string_view note) {
  if (Result<FileDescriptor> opened = folder.OpenToRead(file)) {
    // A failure to remove the attribute, for example because there was none, is ignored; the
    // companion is removed either way.
    fremovexattr(opened.Value().Get(), AttributeName(note).c_str());
  }
  folder.Remove(NoteFileName(file, note));
}

void RemoveWithNotes(const Folder& folder, std::string_view file) {
  folder.Remove(file);
  for (const char* note : kNotes) {
    folder.Remove(NoteFileName(file, note));
  }
}

}  // namespace ch
