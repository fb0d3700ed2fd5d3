/*
 * Sizes a folder file at once from its facts; a failed look, absent entry or non-file gives null.
 */
#include "part_files.h"

namespace ch {

std::optional<int64_t> FolderFiles::AwaitSize(size_t part, size_t file) {
  Result<std::optional<EntryFacts>> facts = folder_.Look(parts_[part][file]);
  if (!facts || !facts.Value() || facts.Value()->kind != EntryFacts::Kind::kFile) {
    return std::nullopt;
  }
  return static_cast<int64_t>(facts.Value()->size);
}

}  // namespace ch
