/*
 * Tells a lesson's finished file from other files by the lesson head of its name and by its source
 * note, and picks a free or matching name for a new file. ChooseFinalName tries copy numbers from
 * 1 up to 9999 in order and stops at the first name that is free or already holds this lesson.
 */
#include "lesson_file_identity.h"

#include "download/lesson_file_name.h"
#include "file_notes.h"

namespace ch {
namespace {

constexpr int kMostCopies = 9999;

// "第N课" followed by the space before a title or the dot before an extension.
bool NamesLesson(std::string_view name, int number) {
  const std::string head = "第" + std::to_string(number) + "课";
  // Requiring a space or dot after the head rejects names such as "第1课x" and a bare "第1课"; a .part
  // is never a finished file.
  return name.starts_with(head) && name.size() > head.size() &&
         (name[head.size()] == ' ' || name[head.size()] == '.') && !name.ends_with(".part");
}

}  // namespace

bool HoldsLesson(const Folder& folder, std::string_view name, std::string_view source) {
  Result<std::optional<EntryFacts>> facts = folder.Look(name);
  // A failed look, a missing entry, or anything but a regular file never holds a lesson.
  return facts && facts.Value() && facts.Value()->kind == EntryFacts::Kind::kFile &&
         ReadNote(folder, name, kSourceNote) == source;
}

Result<std::optional<std::string>> FindLessonFile(const Folder& folder, int number,
                                                  std::string_view source) {
  Result<std::vector<std::string>> names = folder.Names();
  if (!names) {
    return names.Error();
  }
  for (const std::string& name : names.Value()) {
    if (NamesLesson(name, number) && HoldsLesson(folder, name, source)) {
      return std::optional<std::string>(name);
    }
  }
  return std::optional<std::string>();
}

Result<FinalName> ChooseFinalName(const Folder& folder, int number, std::string_view gbkTitle,
                                  std::string_view source, std::string_view extension) {
  for (int copy = 1; copy <= kMostCopies; ++copy) {
    std::string name = LessonFileName(number, gbkTitle, extension, copy);
    Result<std::optional<EntryFacts>> facts = folder.Look(name);
    if (!facts) {
      return facts.Error();
    }
    if (!facts.Value()) {
      return FinalName{std::move(name), false};
    }
    // A taken name holding another lesson or source is skipped, and the loop moves on to the next
    // copy number.
    if (HoldsLesson(folder, name, source)) {
      return FinalName{std::move(name), true};
    }
  }
  return RefusedError("every name for lesson " + std::to_string(number) + " in " +
                      folder.Path().string() + " is taken");
}

}  // namespace ch
