/*
 * Wraps POSIX descriptors. FileDescriptor owns one and closes it. FileWriter writes through one,
 * counting the bytes and asking the kernel every kWritebackBytes to start writeback, so the fsync
 * in Close has less to wait for. ReadWhole reads a whole file, up to a cap. Failures name the path
 * and strerror(errno), so WriteFailure and ReadFailure must be called while errno still holds the
 * failing call's value.
 */
#include "file_writing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ch {
namespace {

// 8 MiB written since the last request before a new writeback is asked for.
constexpr uint64_t kWritebackBytes = 8u << 20;

}  // namespace

Failure WriteFailure(const std::filesystem::path& path) {
  return LocalIoError("cannot write " + path.string() + ": " + std::strerror(errno));
}

Failure ReadFailure(const std::filesystem::path& path) {
  return LocalIoError("cannot read " + path.string() + ": " + std::strerror(errno));
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) {
      close(descriptor_);
    }
    // Release leaves `other` at -1, so its destructor closes nothing.
    descriptor_ = other.Release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (descriptor_ >= 0) {
    close(descriptor_);
  }
}

int FileDescriptor::Release() {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

Status FileWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor_.Get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return WriteFailure(path_);
    }
    // write may take only part of the bytes; the loop goes on after what it took, and on EINTR it
    // retries the same bytes.
    bytes.remove_prefix(static_cast<size_t>(written));
    size_ += static_cast<uint64_t>(written);
  }
  // For example, with writtenBack_ at 0 and size_ reaching 9 MiB, writeback starts for bytes 0 to
  // 9 MiB and writtenBack_ becomes 9 MiB.
  if (size_ - writtenBack_ >= kWritebackBytes) {
    StartWriteback();
  }
  return Done{};
}

void FileWriter::StartWriteback() {
  // Only a hint: where it is refused, the sync at the end does all the work as before.
  sync_file_range(descriptor_.Get(), static_cast<off_t>(writtenBack_),
                  static_cast<off_t>(size_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
  writtenBack_ = size_;
}

Status FileWriter::Sync() {
  if (fsync(descriptor_.Get()) != 0) {
    return WriteFailure(path_);
  }
  return Done{};
}

Status FileWriter::Close() {
  if (Status synced = Sync(); !synced) {
    return synced;
  }
  return CloseUnsynced();
}

Status FileWriter::CloseUnsynced() {
  // Releasing first means the destructor never closes this descriptor a second time, whether close
  // succeeds or fails.
  if (close(descriptor_.Release()) != 0) {
    return WriteFailure(path_);
  }
  return Done{};
}

Result<std::string> ReadWhole(const FileDescriptor& descriptor, const std::filesystem::path& path,
                              uint64_t mostBytes) {
  std::string text;
  char buffer[64 * 1024];
  for (off_t offset = 0;;) {
    const ssize_t got = pread(descriptor.Get(), buffer, sizeof buffer, offset);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return ReadFailure(path);
    }
    if (got == 0) {
      return text;
    }
    // Checked before appending, so the text never exceeds mostBytes; a file of exactly mostBytes
    // is accepted.
    if (text.size() + static_cast<size_t>(got) > mostBytes) {
      return LocalIoError(path.string() + " is larger than " + std::to_string(mostBytes) +
                          " bytes");
    }
    text.append(buffer, static_cast<size_t>(got));
    offset += got;
  }
}

}  // namespace ch
