/*
 * Adapts a FileWriter to libavformat's write and seek callbacks: the I/O context carries this
 * object as its opaque pointer, WritePacket writes at the tracked position, and Seek moves that
 * position or reports the furthest end written.
 */
#include "media_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ch {

IoContext MediaOutputFile::MakeIoContext() {
  constexpr int kBufferBytes = 256 * 1024;
  // The buffer passes to the context once it is made; it is freed here only when the context could
  // not be made.
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer == nullptr) {
    return nullptr;
  }
  AVIOContext* context =
      avio_alloc_context(buffer, kBufferBytes, 1, this, nullptr, WritePacket, Seek);
  if (context == nullptr) {
    av_free(buffer);
  }
  return IoContext(context);
}

int MediaOutputFile::WritePacket(void* opaque, uint8_t* bytes, int size) {
  auto& self = *static_cast<MediaOutputFile*>(opaque);
  size_t done = 0;
  while (done < static_cast<size_t>(size)) {
    // pwrite at an explicit offset means a seek needs no lseek; a short write loops for the rest,
    // and EINTR retries.
    const ssize_t written = pwrite(self.file_.Descriptor(), bytes + done,
                                   static_cast<size_t>(size) - done, self.position_);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return AVERROR(errno);
    }
    done += static_cast<size_t>(written);
    self.position_ += written;
  }
  // end_ is the furthest byte ever written, so seeking back to rewrite earlier bytes never shrinks
  // it.
  self.end_ = std::max(self.end_, self.position_);
  return size;
}

int64_t MediaOutputFile::Seek(void* opaque, int64_t offset, int whence) {
  auto& self = *static_cast<MediaOutputFile*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return self.end_;
    case SEEK_SET:
      self.position_ = offset;
      break;
    case SEEK_CUR:
      self.position_ += offset;
      break;
    case SEEK_END:
      self.position_ = self.end_ + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  return self.position_;
}

}  // namespace ch
