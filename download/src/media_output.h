// The output of a remux as libavformat sees it: a custom I/O context whose writes and seeks go
// to a file the download made itself (exclusively, in its own folder), never to a path that
// libavformat would open and might follow.
#pragma once

#include <sys/types.h>

#include "av_holders.h"
#include "file_writing.h"

namespace ch {

class MediaOutputFile {
 public:
  explicit MediaOutputFile(FileWriter& file) : file_(file) {}

  // A writing, seekable I/O context on this object, which must outlive it.
  IoContext MakeIoContext();

 private:
  static int WritePacket(void* opaque, uint8_t* bytes, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  FileWriter& file_;
  off_t position_ = 0;
  off_t end_ = 0;
};

}  // namespace ch
