// Writing files so that what is on disk after a crash is either the old state or the new one:
// every write error becomes a message naming the path and the system's reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "download/result.h"

namespace ch {

// "cannot write <path>: <strerror(errno)>", a local I/O failure.
Failure WriteFailure(const std::filesystem::path& path);
// "cannot read <path>: <strerror(errno)>", a local I/O failure.
Failure ReadFailure(const std::filesystem::path& path);

// An open file descriptor, closed with its holder.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor();

  int Get() const { return descriptor_; }
  bool IsOpen() const { return descriptor_ >= 0; }
  int Release();

 private:
  int descriptor_ = -1;
};

// A file being written through a descriptor that a Folder opened; `path` names it in messages.
class FileWriter {
 public:
  FileWriter(FileDescriptor descriptor, std::filesystem::path path, uint64_t size)
      : descriptor_(std::move(descriptor)),
        path_(std::move(path)),
        size_(size),
        writtenBack_(size) {}

  // Writes all of `bytes`. Every few MB it asks the system to start writing them to the disk, so
  // that the sync at the end of a large file has little left to wait for.
  Status Write(std::string_view bytes);
  // Flushes the file's data to the disk.
  Status Sync();
  // Syncs and closes; an error on close is reported too.
  Status Close();
  // Closes without a sync: for a file that is synced later through another descriptor, or that
  // is given up.
  Status CloseUnsynced();
  // Bytes in the file (its size when opened to append, plus what was written since).
  uint64_t Size() const { return size_; }
  const std::filesystem::path& Path() const { return path_; }
  int Descriptor() const { return descriptor_.Get(); }

 private:
  void StartWriteback();

  FileDescriptor descriptor_;
  std::filesystem::path path_;
  uint64_t size_ = 0;
  uint64_t writtenBack_ = 0;  // where the last writeback that StartWriteback asked for ended
};

// The whole content of the open file `descriptor` (named `path` in messages), from its start;
// a file larger than `mostBytes` is refused.
Result<std::string> ReadWhole(const FileDescriptor& descriptor, const std::filesystem::path& path,
                              uint64_t mostBytes);

}  // namespace ch
