/*
 * Builds an output file as a hidden mkstemp file beside the destination, written through an
 * ofstream, which Commit turns into the destination by renaming it. The constructor creates and
 * opens the temporary file, and Fail keeps only the first error message. Commit flushes and checks
 * the stream, sets the permissions, fsyncs the file, renames it and then fsyncs the folder. The
 * destructor unlinks the temporary file unless Commit succeeded.
 */
#include "cli/atomic_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace ch {
namespace {

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // An empty parent, as for "out.tsv", means the current folder, so the temporary file always sits
  // in the destination's folder.
  return parent.empty() ? "." : parent.string();
}

// The permissions a file created with open(2) would get under the current umask.
mode_t NewFileMode() {
  // umask can only be read by setting it, so it is set to 0 and restored at once; a mask of 022
  // gives 0644, which Commit applies with chmod.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool SyncPath(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(std::string path) : path_(std::move(path)) {
  const std::string name = std::filesystem::path(path_).filename().string();
  // For "out/list.tsv" the pattern is "out/.list.tsv.XXXXXX"; mkstemp rewrites the six X's in
  // place, so it needs the writable, NUL-ended vector copy.
  std::string pattern = FolderOf(path_) + "/." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) {
    Fail("cannot create a file in " + FolderOf(path_), errno);
    return;
  }
  // The descriptor is closed and the same file reopened by name through the ofstream, with trunc
  // to start it empty.
  close(fd);
  temporaryPath_ = buffer.data();
  stream_.open(temporaryPath_, std::ios::binary | std::ios::trunc);
  if (!stream_) {
    Fail("cannot open " + temporaryPath_, errno);
  }
}

AtomicOutputFile::~AtomicOutputFile() {
  if (!committed_ && !temporaryPath_.empty()) {
    unlink(temporaryPath_.c_str());
  }
}

void AtomicOutputFile::Fail(const std::string& step, int error) {
  // Only the first failure is kept, so a later step cannot overwrite the real cause.
  if (error_.empty()) {
    error_ = step + ": " + std::strerror(error);
  }
}

bool AtomicOutputFile::Commit() {
  if (!Ok()) {
    return false;
  }
  stream_.flush();
  // Read before close, since close can set failbit as well; either one means data was lost.
  const bool written = static_cast<bool>(stream_);
  stream_.close();
  if (!written || stream_.fail()) {
    // errno can be 0 after a stream failure, in which case EIO supplies the message.
    Fail("cannot write " + path_, errno != 0 ? errno : EIO);
  } else if (chmod(temporaryPath_.c_str(), NewFileMode()) != 0 ||
             !SyncPath(temporaryPath_, O_RDONLY)) {
    Fail("cannot write " + path_, errno);
  } else if (rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    Fail("cannot replace " + path_, errno);
  }
  if (!Ok()) {
    unlink(temporaryPath_.c_str());
    // Cleared so the destructor does not unlink it again; Ok() stays false, so a second Commit
    // returns false at once.
    temporaryPath_.clear();
    return false;
  }
  committed_ = true;
  // The rename itself lasts once the folder is synced.
  SyncPath(FolderOf(path_), O_RDONLY | O_DIRECTORY);
  return true;
}

}  // namespace ch
