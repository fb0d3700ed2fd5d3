/*
 * Does every file operation of the download relative to an open folder descriptor, with the *at
 * system calls, so names are resolved inside that folder. Symbolic links at a name are never
 * followed: openat and fstatat get O_NOFOLLOW or AT_SYMLINK_NOFOLLOW, and unlinkat removes a link
 * itself. Folder::Open takes the one path the user chose, and subfolders are opened from an open
 * Folder. Each Folder owns its descriptor, and its path is joined with names only to build
 * messages. Listing goes through a separate descriptor from OpenEntries, and EmptyFolder uses it
 * to delete a tree depth first. Failures become LocalIoError messages built from errno.
 */
#include "folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ch {
namespace {

// The message is built from errno, so this must be called before another call can change errno.
Failure LookFailure(const std::filesystem::path& path) {
  return LocalIoError("cannot look at " + path.string() + ": " + std::strerror(errno));
}

EntryFacts FactsOf(const struct stat& status) {
  EntryFacts facts;
  // The status comes from fstatat with AT_SYMLINK_NOFOLLOW, so a link is reported as kOther and
  // never as what it points to.
  facts.kind = S_ISREG(status.st_mode)   ? EntryFacts::Kind::kFile
               : S_ISDIR(status.st_mode) ? EntryFacts::Kind::kFolder
                                         : EntryFacts::Kind::kOther;
  facts.size = static_cast<uint64_t>(status.st_size);
  facts.device = status.st_dev;
  facts.inode = status.st_ino;
  return facts;
}

// The regular file `name` of the open folder `folder`, opened with `flags` and never through a
// link, and its size; not open (errno set) when it cannot be, or is no regular file.
FileDescriptor OpenRegularFile(int folder, std::string_view name, int flags, uint64_t& size) {
  const std::string entry(name);
  // O_NOFOLLOW makes openat fail on a link at the name, so a link is refused rather than followed.
  FileDescriptor descriptor(openat(folder, entry.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!descriptor.IsOpen() || fstat(descriptor.Get(), &status) != 0) {
    return FileDescriptor();
  }
  if (!S_ISREG(status.st_mode)) {
    // A folder, device or pipe opened here is closed again; EINVAL gives the caller's message a
    // reason.
    errno = EINVAL;
    return FileDescriptor();
  }
  size = static_cast<uint64_t>(status.st_size);
  return descriptor;
}

// The entries of the open folder `descriptor`, read through a descriptor of their own, so that
// the folder's own one keeps no reading position.
DIR* OpenEntries(int descriptor) {
  // Opening "." anew gives a descriptor with its own reading position. fdopendir takes it over and
  // closedir closes it, while the folder's own descriptor stays untouched.
  const int listed = openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
  // When fdopendir fails, the new descriptor is still this function's to close.
  if (entries == nullptr && listed >= 0) {
    close(listed);
  }
  return entries;
}

// Removes the entries of the open folder `descriptor` and of its subfolders; `path` names it.
Status EmptyFolder(int descriptor, const std::filesystem::path& path) {
  DIR* entries = OpenEntries(descriptor);
  if (entries == nullptr) {
    return LookFailure(path);
  }
  Status status = Done{};
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    // unlinkat without AT_REMOVEDIR removes files and links. ENOENT means the entry went away
    // meanwhile, which counts as removed.
    if (unlinkat(descriptor, entry->d_name, 0) == 0 || errno == ENOENT) {
      continue;
    }
    // Linux fails unlinkat on a folder with EISDIR and POSIX allows EPERM; only these two lead to
    // descending into the entry, and any other error stops the walk.
    if (errno != EISDIR && errno != EPERM) {
      status = WriteFailure(path / name);
      break;
    }
    const FileDescriptor inner(
        openat(descriptor, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner.IsOpen()) {
      status = WriteFailure(path / name);
      break;
    }
    status = EmptyFolder(inner.Get(), path / name);
    // The subfolder is removed only once it is empty; the first error stops the walk and is
    // returned.
    if (status && unlinkat(descriptor, entry->d_name, AT_REMOVEDIR) != 0) {
      status = WriteFailure(path / name);
    }
    if (!status) {
      break;
    }
  }
  // Reached after a break too, so the listing descriptor is closed on every path.
  closedir(entries);
  return status;
}

}  // namespace

Result<Folder> Folder::Open(const std::filesystem::path& path) {
  // No O_NOFOLLOW here: a link at the user's path is followed.
  FileDescriptor descriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!descriptor.IsOpen()) {
    return LocalIoError("cannot open the folder " + path.string() + ": " + std::strerror(errno));
  }
  return Folder(std::move(descriptor), path);
}

Result<Folder> Folder::OpenSubfolder(std::string_view name, bool create) const {
  const std::string entry(name);
  // EEXIST is tolerated, so an existing subfolder is reused; a file or link at the name then fails
  // at openat because of O_DIRECTORY and O_NOFOLLOW.
  if (create && mkdirat(Descriptor(), entry.c_str(), 0755) != 0 && errno != EEXIST) {
    return WriteFailure(PathOf(name));
  }
  FileDescriptor descriptor(
      openat(Descriptor(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!descriptor.IsOpen()) {
    return LocalIoError("cannot open the folder " + PathOf(name).string() + ": " +
                        std::strerror(errno));
  }
  return Folder(std::move(descriptor), PathOf(name));
}

Result<FileWriter> Folder::CreateFile(std::string_view name) const {
  const std::string entry(name);
  if (unlinkat(Descriptor(), entry.c_str(), 0) != 0 && errno != ENOENT) {
    return WriteFailure(PathOf(name));
  }
  // O_EXCL after the unlink: if something takes the name between the two calls, openat fails
  // instead of writing through it. Mode 0644 is still reduced by the umask.
  FileDescriptor descriptor(openat(Descriptor(), entry.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!descriptor.IsOpen()) {
    return WriteFailure(PathOf(name));
  }
  return FileWriter(std::move(descriptor), PathOf(name), 0);
}

Result<FileWriter> Folder::OpenToAppend(std::string_view name) const {
  uint64_t size = 0;
  // With O_APPEND every write lands at the end. The size from fstat starts FileWriter's count, so
  // its writeback ranges match the file's offsets.
  FileDescriptor descriptor = OpenRegularFile(Descriptor(), name, O_WRONLY | O_APPEND, size);
  if (!descriptor.IsOpen()) {
    return WriteFailure(PathOf(name));
  }
  return FileWriter(std::move(descriptor), PathOf(name), size);
}

Result<FileDescriptor> Folder::OpenToRead(std::string_view name) const {
  uint64_t size = 0;
  // Non-blocking, so that a pipe planted at the name cannot hold the opening up.
  FileDescriptor descriptor = OpenRegularFile(Descriptor(), name, O_RDONLY | O_NONBLOCK, size);
  if (!descriptor.IsOpen()) {
    return ReadFailure(PathOf(name));
  }
  return descriptor;
}

Result<std::optional<EntryFacts>> Folder::Look(std::string_view name) const {
  const std::string entry(name);
  struct stat status {};
  if (fstatat(Descriptor(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      // A missing entry is a success carrying nullopt; any other error is a failure.
      return std::optional<EntryFacts>();
    }
    return LookFailure(PathOf(name));
  }
  return std::optional<EntryFacts>(FactsOf(status));
}

Result<std::vector<std::string>> Folder::Names() const {
  DIR* entries = OpenEntries(Descriptor());
  if (entries == nullptr) {
    return LookFailure(path_);
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  closedir(entries);
  return names;
}

Status Folder::Rename(std::string_view from, std::string_view to) const {
  const std::string source(from);
  const std::string target(to);
  if (renameat(Descriptor(), source.c_str(), Descriptor(), target.c_str()) != 0) {
    return LocalIoError("cannot rename " + PathOf(from).string() + " to " + PathOf(to).string() +
                        ": " + std::strerror(errno));
  }
  return Done{};
}

Result<bool> Folder::RenameUnlessTaken(std::string_view from, std::string_view to) const {
  const std::string source(from);
  const std::string target(to);
  if (renameat2(Descriptor(), source.c_str(), Descriptor(), target.c_str(), RENAME_NOREPLACE) ==
      0) {
    return true;
  }
  if (errno == EEXIST) {
    return false;
  }
  // EINVAL comes from a file system that does not take RENAME_NOREPLACE, and ENOSYS from a kernel
  // without renameat2.
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the flag: a hard link is made only where the name is free.
    if (linkat(Descriptor(), source.c_str(), Descriptor(), target.c_str(), 0) == 0) {
      // Once linkat succeeds the file already has the new name, so only the old name is unlinked.
      unlinkat(Descriptor(), source.c_str(), 0);
      return true;
    }
    if (errno == EEXIST) {
      return false;
    }
  }
  return LocalIoError("cannot rename " + PathOf(from).string() + " to " + PathOf(to).string() +
                      ": " + std::strerror(errno));
}

bool Folder::Remove(std::string_view name) const {
  const std::string entry(name);
  // errno is read only when unlinkat failed, since || stops at the first true operand.
  return unlinkat(Descriptor(), entry.c_str(), 0) == 0 || errno == ENOENT;
}

Status Folder::RemoveFolder(std::string_view name) const {
  const std::string entry(name);
  const FileDescriptor inner(
      openat(Descriptor(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!inner.IsOpen()) {
    // A missing folder counts as already removed.
    if (errno == ENOENT) {
      return Done{};
    }
    return LocalIoError("cannot remove " + PathOf(name).string() + ": " + std::strerror(errno));
  }
  if (Status emptied = EmptyFolder(inner.Get(), PathOf(name)); !emptied) {
    return emptied;
  }
  // ENOENT is tolerated, in case the folder was removed in the meantime.
  if (unlinkat(Descriptor(), entry.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return LocalIoError("cannot remove " + PathOf(name).string() + ": " + std::strerror(errno));
  }
  return Done{};
}

Status Folder::Empty() const {
  return EmptyFolder(Descriptor(), path_);
}

Status Folder::Sync() const {
  // fsync on a folder's descriptor flushes its entries.
  if (fsync(Descriptor()) != 0) {
    return WriteFailure(path_);
  }
  return Done{};
}

}  // namespace ch
