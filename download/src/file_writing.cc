#include "file_writing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ch {
namespace {

constexpr uint64_t kWritebackBytes = 8u << 20;

}  // namespace

Failure WriteFailure(const std::filesystem::path& path) {
  return Failure{"cannot write " + path.string() + ": " + std::strerror(errno)};
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) {
      close(descriptor_);
    }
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

Result<FileWriter> FileWriter::Open(const std::filesystem::path& path, Mode mode) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::kAppend ? O_APPEND : O_TRUNC);
  FileDescriptor descriptor(open(path.c_str(), flags, 0644));
  if (descriptor.Get() < 0) {
    return WriteFailure(path);
  }
  struct stat status {};
  if (fstat(descriptor.Get(), &status) != 0) {
    return WriteFailure(path);
  }
  return FileWriter(std::move(descriptor), path, static_cast<uint64_t>(status.st_size));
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
    bytes.remove_prefix(static_cast<size_t>(written));
    size_ += static_cast<uint64_t>(written);
  }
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
  Status synced = Sync();
  if (!synced) {
    return synced;
  }
  if (close(descriptor_.Release()) != 0) {
    return WriteFailure(path_);
  }
  return Done{};
}

Status WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  Result<FileWriter> writer = FileWriter::Open(path, FileWriter::Mode::kTruncate);
  if (!writer) {
    return Failure{writer.Reason()};
  }
  Status written = writer.Value().Write(bytes);
  return written ? writer.Value().Close() : written;
}

Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (rename(from.c_str(), to.c_str()) != 0) {
    return Failure{"cannot rename " + from.string() + " to " + to.string() + ": " +
                   std::strerror(errno)};
  }
  return SyncFolder(to.parent_path());
}

Status SyncFile(const std::filesystem::path& file) {
  FileDescriptor descriptor(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (descriptor.Get() < 0 || fsync(descriptor.Get()) != 0) {
    return WriteFailure(file);
  }
  return Done{};
}

Status SyncFolder(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
  FileDescriptor descriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (descriptor.Get() < 0 || fsync(descriptor.Get()) != 0) {
    return WriteFailure(path);
  }
  return Done{};
}

Status MakeFolder(const std::filesystem::path& folder) {
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    return WriteFailure(folder);
  }
  return Done{};
}

}  // namespace ch
