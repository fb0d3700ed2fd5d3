// Files read one after the other as one stream of bytes, for libavformat: a concatenation of
// MPEG-TS segments is itself a valid TS, and an fMP4 initialisation section followed by its
// media segments is a valid fragmented MP4, so no joined copy is ever written to disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "av_holders.h"
#include "file_writing.h"

namespace ch {

class ConcatenatedFiles {
 public:
  // The files must exist while the stream is read; their sizes are taken now.
  explicit ConcatenatedFiles(std::vector<std::filesystem::path> files);

  // The custom I/O context reading this object (which must outlive it); seekable.
  IoContext MakeIoContext();

  int Read(uint8_t* buffer, int size);
  int64_t Seek(int64_t offset, int whence);
  int64_t TotalSize() const { return total_; }

 private:
  bool OpenFileAt(size_t index);

  std::vector<std::filesystem::path> files_;
  std::vector<int64_t> starts_;  // offset of each file in the stream
  int64_t total_ = 0;
  int64_t position_ = 0;
  size_t openIndex_ = SIZE_MAX;
  FileDescriptor open_;
};

}  // namespace ch
