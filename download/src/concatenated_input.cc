/*
 * Presents one part's files, in order, as a single byte stream that libavformat reads through a
 * custom AVIOContext, whose read and seek callbacks call Read and Seek on this object. Once a
 * file's size is learnt from PartFiles, its start offset is appended to starts_, and knownEnd_
 * marks where the files of known size end. Read finds the file that holds position_ by a binary
 * search over starts_, and preads from it, keeping at most one file open at a time. For a complete
 * part the constructor learns every size up front, so Seek can give the total; otherwise sizes are
 * learnt only as reading passes knownEnd_.
 */
#include "concatenated_input.h"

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

ConcatenatedFiles::ConcatenatedFiles(PartFiles& files, size_t part)
    : files_(files), part_(part), count_(files.FileCount(part)), seekable_(files.Complete(part)) {
  if (seekable_) {
    // Learning every size here, waiting for each file as needed, makes AllSizesKnown true unless a
    // file fails, and Seek needs that to answer AVSEEK_SIZE and SEEK_END.
    while (LearnNextSize()) {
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
    return nullptr;
  }
  if (!seekable_) {
    context->seekable = 0;
  }
  return IoContext(context);
}

bool ConcatenatedFiles::LearnNextSize() {
  if (failed_ || AllSizesKnown()) {
    return false;
  }
  const std::optional<int64_t> size = files_.AwaitSize(part_, starts_.size());
  if (!size) {
    failed_ = true;
    return false;
  }
  // For example, sizes 100 and 50 give starts_ {0, 100} and knownEnd_ 150.
  starts_.push_back(knownEnd_);
  knownEnd_ += *size;
  return true;
}

bool ConcatenatedFiles::OpenFileAt(size_t index) {
  if (openIndex_ != index) {
    Result<FileDescriptor> opened = files_.OpenFile(part_, index);
    open_ = opened ? std::move(opened.Value()) : FileDescriptor();
    // A failed open leaves openIndex_ at SIZE_MAX, so the next call tries to open the file again
    // instead of using the closed descriptor.
    openIndex_ = open_.IsOpen() ? index : SIZE_MAX;
  }
  return open_.IsOpen();
}

int ConcatenatedFiles::Read(uint8_t* buffer, int size) {
  for (;;) {
    if (files_.Stopped()) {
      return AVERROR_EXIT;
    }
    while (position_ >= knownEnd_ && LearnNextSize()) {
    }
    if (failed_) {
      return AVERROR(EIO);
    }
    if (position_ >= knownEnd_) {
      return AVERROR_EOF;
    }
    // The file holding position_: the last one starting at or before it.
    const size_t index = static_cast<size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), position_) - starts_.begin() - 1);
    if (!OpenFileAt(index)) {
      return AVERROR(EIO);
    }
    const ssize_t got = pread(open_.Get(), buffer, static_cast<size_t>(size),
                              static_cast<off_t>(position_ - starts_[index]));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return AVERROR(errno);
    }
    const int64_t end = index + 1 < starts_.size() ? starts_[index + 1] : knownEnd_;
    if (got == 0) {
      position_ = end;  // the file is shorter than it was; go on with the next one
      continue;
    }
    // The clamp keeps one call from returning bytes past the size learnt for this file, even if
    // the file has grown since.
    const int64_t taken = std::min<int64_t>(got, end - position_);
    position_ += taken;
    return static_cast<int>(taken);
  }
}

int64_t ConcatenatedFiles::Seek(int64_t offset, int whence) {
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE || whence == SEEK_END) {
    if (!AllSizesKnown()) {
      return AVERROR(ENOSYS);  // still coming: the size is not known yet
    }
    if (whence == AVSEEK_SIZE) {
      return knownEnd_;
    }
  }
  int64_t target = offset;
  if (whence == SEEK_CUR) {
    target = position_ + offset;
  } else if (whence == SEEK_END) {
    target = knownEnd_ + offset;
  } else if (whence != SEEK_SET) {
    return AVERROR(EINVAL);
  }
  if (target < 0) {
    return AVERROR(EINVAL);
  }
  position_ = AllSizesKnown() ? std::min(target, knownEnd_) : target;
  return position_;
}

}  // namespace ch
