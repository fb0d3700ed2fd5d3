#include "part_files.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace ch {

Result<FileDescriptor> FilesOnDisk::OpenFile(size_t part, size_t file) const {
  const std::filesystem::path& path = parts_[part][file];
  FileDescriptor descriptor(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!descriptor.IsOpen()) {
    return ReadFailure(path);
  }
  return descriptor;
}

std::optional<int64_t> FilesOnDisk::AwaitSize(size_t part, size_t file) {
  struct stat status {};
  if (stat(parts_[part][file].c_str(), &status) != 0) {
    return 0;
  }
  return static_cast<int64_t>(status.st_size);
}

std::optional<int64_t> FolderFiles::AwaitSize(size_t part, size_t file) {
  Result<std::optional<EntryFacts>> facts = folder_.Look(parts_[part][file]);
  if (!facts || !facts.Value() || facts.Value()->kind != EntryFacts::Kind::kFile) {
    return std::nullopt;
  }
  return static_cast<int64_t>(facts.Value()->size);
}

}  // namespace ch
