#include "part_files.h"

#include <sys/stat.h>

namespace ch {

std::optional<int64_t> FilesOnDisk::AwaitSize(size_t part, size_t file) {
  struct stat status {};
  return stat(parts_[part][file].c_str(), &status) == 0 ? int64_t{status.st_size} : 0;
}

}  // namespace ch
