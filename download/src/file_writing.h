// Writing files so that what is on disk after a crash is either the old state or the new one:
// every write error becomes a message naming the path and the system's reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "download/result.h"

namespace ch {

// "cannot write <path>: <strerror(errno)>".
Failure WriteFailure(const std::filesystem::path& path);

// An open file descriptor, closed with its holder.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor();

  int Get() const { return descriptor_; }
  int Release();

 private:
  int descriptor_ = -1;
};

// A file being written: created or truncated, or opened to append.
class FileWriter {
 public:
  enum class Mode { kTruncate, kAppend };
  static Result<FileWriter> Open(const std::filesystem::path& path, Mode mode);

  // Writes all of `bytes`. Every few MB it asks the system to start writing them to the disk, so
  // that the sync at the end of a large file has little left to wait for.
  Status Write(std::string_view bytes);
  // Flushes the file's data to the disk.
  Status Sync();
  // Syncs and closes; an error on close is reported too.
  Status Close();
  // Bytes in the file (its size when opened to append, plus what was written since).
  uint64_t Size() const { return size_; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  FileWriter(FileDescriptor descriptor, std::filesystem::path path, uint64_t size)
      : descriptor_(std::move(descriptor)),
        path_(std::move(path)),
        size_(size),
        writtenBack_(size) {}
  void StartWriteback();

  FileDescriptor descriptor_;
  std::filesystem::path path_;
  uint64_t size_ = 0;
  uint64_t writtenBack_ = 0;  // where the last writeback that StartWriteback asked for ended
};

// Writes `bytes` as the whole content of `path` and syncs it.
Status WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);
// Renames and then syncs the folder of `to`, so the new name survives a crash.
Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Flushes a file that something else wrote (libavformat, say) to the disk.
Status SyncFile(const std::filesystem::path& file);
// Flushes a folder's entries (names made, renamed or removed) to the disk.
Status SyncFolder(const std::filesystem::path& folder);
// Makes the folder when it is missing.
Status MakeFolder(const std::filesystem::path& folder);

}  // namespace ch
