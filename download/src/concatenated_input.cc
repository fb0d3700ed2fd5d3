#include "concatenated_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ch {
namespace {

constexpr int kBufferBytes = 64 * 1024;

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  return static_cast<ConcatenatedFiles*>(opaque)->Read(buffer, size);
}

int64_t SeekStream(void* opaque, int64_t offset, int whence) {
  return static_cast<ConcatenatedFiles*>(opaque)->Seek(offset, whence);
}

}  // namespace

ConcatenatedFiles::ConcatenatedFiles(std::vector<std::filesystem::path> files)
    : files_(std::move(files)) {
  for (const std::filesystem::path& file : files_) {
    starts_.push_back(total_);
    struct stat status {};
    if (stat(file.c_str(), &status) == 0) {
      total_ += status.st_size;
    }
  }
}

IoContext ConcatenatedFiles::MakeIoContext() {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer == nullptr) {
    return nullptr;
  }
  AVIOContext* context =
      avio_alloc_context(buffer, kBufferBytes, 0, this, ReadPacket, nullptr, SeekStream);
  if (context == nullptr) {
    av_free(buffer);
  }
  return IoContext(context);
}

bool ConcatenatedFiles::OpenFileAt(size_t index) {
  if (openIndex_ != index) {
    open_ = FileDescriptor(open(files_[index].c_str(), O_RDONLY | O_CLOEXEC));
    openIndex_ = open_.Get() >= 0 ? index : SIZE_MAX;
  }
  return open_.Get() >= 0;
}

int ConcatenatedFiles::Read(uint8_t* buffer, int size) {
  while (position_ < total_) {
    // The file holding position_: the last one starting at or before it.
    const size_t index = static_cast<size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), position_) - starts_.begin() - 1);
    if (!OpenFileAt(index)) {
      return AVERROR(errno);
    }
    const ssize_t got = pread(open_.Get(), buffer, static_cast<size_t>(size),
                              static_cast<off_t>(position_ - starts_[index]));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return AVERROR(errno);
    }
    const int64_t end = index + 1 < starts_.size() ? starts_[index + 1] : total_;
    if (got == 0) {
      position_ = end;  // the file is shorter than it was; go on with the next one
      continue;
    }
    const int64_t taken = std::min<int64_t>(got, end - position_);
    position_ += taken;
    return static_cast<int>(taken);
  }
  return AVERROR_EOF;
}

int64_t ConcatenatedFiles::Seek(int64_t offset, int whence) {
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) {
    return total_;
  }
  int64_t target = offset;
  if (whence == SEEK_CUR) {
    target = position_ + offset;
  } else if (whence == SEEK_END) {
    target = total_ + offset;
  } else if (whence != SEEK_SET) {
    return AVERROR(EINVAL);
  }
  if (target < 0) {
    return AVERROR(EINVAL);
  }
  position_ = std::min(target, total_);
  return position_;
}

}  // namespace ch
