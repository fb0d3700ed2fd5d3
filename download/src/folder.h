// A folder held open by its descriptor, and every file the download makes, opens, renames or
// removes in it named relative to it. A name is one entry of the folder, and an entry is never
// followed when it is a symbolic link: a link planted at a name is neither written through nor
// renamed through nor removed through, so nothing outside the folder is ever touched, whatever
// the folder holds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/result.h"
#include "file_writing.h"

namespace ch {

struct EntryFacts {
  enum class Kind { kFile, kFolder, kOther };  // kOther: a link, a device, a pipe, ...
  Kind kind = Kind::kOther;
  uint64_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

class Folder {
 public:
  // The folder at `path`; a symbolic link there is followed, since the user chose it.
  static Result<Folder> Open(const std::filesystem::path& path);

  Folder() = default;
  Folder(Folder&&) = default;
  Folder& operator=(Folder&&) = default;

  // The subfolder `name`, made first when `create` and it is missing. A link or a file at the
  // name is refused.
  Result<Folder> OpenSubfolder(std::string_view name, bool create) const;
  // A new, empty file `name`: a file or link that had the name is removed first, and the new
  // one is made exclusively, so that nothing else can take the name in between.
  Result<FileWriter> CreateFile(std::string_view name) const;
  // The regular file `name`, to append to.
  Result<FileWriter> OpenToAppend(std::string_view name) const;
  // The regular file `name`, to read (a pipe planted there cannot block the opening).
  Result<FileDescriptor> OpenToRead(std::string_view name) const;
  // What `name` is, without following a link; nullopt when nothing has the name.
  Result<std::optional<EntryFacts>> Look(std::string_view name) const;
  // The names in the folder but "." and "..", in no particular order.
  Result<std::vector<std::string>> Names() const;

  // Renames `from` to `to`, replacing what had that name.
  Status Rename(std::string_view from, std::string_view to) const;
  // Renames `from` to `to` unless `to` is taken; false, with nothing changed, when it is.
  Result<bool> RenameUnlessTaken(std::string_view from, std::string_view to) const;
  // Removes the file or link `name`; true when nothing has the name afterwards.
  bool Remove(std::string_view name) const;
  // Removes the subfolder `name` with everything in it; no error when it is not there.
  Status RemoveFolder(std::string_view name) const;
  // Removes everything in the folder, which stays.
  Status Empty() const;
  // Flushes the folder's entries (names made, renamed or removed) to the disk.
  Status Sync() const;

  // `name` in the folder, for messages.
  std::filesystem::path PathOf(std::string_view name) const { return path_ / name; }
  const std::filesystem::path& Path() const { return path_; }
  int Descriptor() const { return descriptor_.Get(); }

 private:
  Folder(FileDescriptor descriptor, std::filesystem::path path)
      : descriptor_(std::move(descriptor)), path_(std::move(path)) {}

  FileDescriptor descriptor_;
  std::filesystem::path path_;
};

}  // namespace ch
