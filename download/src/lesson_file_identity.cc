#include "lesson_file_identity.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "download/lesson_file_name.h"
#include "file_writing.h"

namespace ch {
namespace {

constexpr int kMostCopies = 9999;

std::filesystem::path SidecarOf(const std::filesystem::path& file) {
  return file.parent_path() / DerivedFileName(".", file.filename().string(), ".source");
}

// No extended attributes here, or none of that size: the hidden file takes the source instead.
bool AttributeRefused(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == E2BIG || error == ENOSPC ||
         error == ERANGE;
}

}  // namespace

Status MarkLessonSource(const std::filesystem::path& file, std::string_view source) {
  if (setxattr(file.c_str(), kLessonSourceAttribute, source.data(), source.size(), 0) == 0) {
    return Done{};
  }
  if (!AttributeRefused(errno)) {
    return WriteFailure(file);
  }
  return WriteWholeFile(SidecarOf(file), source);
}

Status MoveLessonSource(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::filesystem::path sidecar = SidecarOf(from);
  if (access(sidecar.c_str(), F_OK) != 0) {
    return Done{};
  }
  return RenameFile(sidecar, SidecarOf(to));
}

void RemoveLessonFile(const std::filesystem::path& file) {
  std::error_code ignored;  // what cannot be removed is left for the user, as any other file
  std::filesystem::remove(file, ignored);
  std::filesystem::remove(SidecarOf(file), ignored);
}

std::optional<std::string> LessonSource(const std::filesystem::path& file) {
  const ssize_t needed = getxattr(file.c_str(), kLessonSourceAttribute, nullptr, 0);
  if (needed >= 0) {
    std::string value(static_cast<size_t>(needed), '\0');
    const ssize_t size = getxattr(file.c_str(), kLessonSourceAttribute, value.data(), value.size());
    if (size >= 0) {
      value.resize(static_cast<size_t>(size));
      return value;
    }
  }
  std::ifstream sidecar(SidecarOf(file), std::ios::binary);
  if (!sidecar) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << sidecar.rdbuf();
  return text.str();
}

Result<FinalPath> ChooseFinalPath(const std::filesystem::path& folder, int number,
                                  std::string_view gbkTitle, std::string_view source,
                                  std::string_view extension) {
  for (int copy = 1; copy <= kMostCopies; ++copy) {
    const std::filesystem::path path = folder / LessonFileName(number, gbkTitle, extension, copy);
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) {
        return FinalPath{path, false};
      }
      return Failure{"cannot look at " + path.string() + ": " + std::strerror(errno)};
    }
    if (S_ISREG(status.st_mode) && LessonSource(path) == source) {
      return FinalPath{path, true};
    }
  }
  return Failure{"every name for lesson " + std::to_string(number) + " in " + folder.string() +
                 " is taken"};
}

}  // namespace ch
