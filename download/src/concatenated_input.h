// One part's files read one after the other as one stream of bytes, for libavformat: a
// concatenation of MPEG-TS segments is itself a valid TS, and an fMP4 initialisation section
// followed by its media segments is a valid fragmented MP4, so no joined copy is ever written.
//
// When every file is complete the stream can seek and tells its size. While files are still
// coming it is read as a pipe is (libavformat seeks only within what it has buffered), each file's
// size learnt when the reading reaches it, waiting for the file if need be.
#pragma once

#include <cstdint>
#include <vector>

#include "av_holders.h"
#include "file_writing.h"
#include "part_files.h"

namespace ch {

class ConcatenatedFiles {
 public:
  ConcatenatedFiles(PartFiles& files, size_t part);

  // The custom I/O context reading this object (which must outlive it).
  IoContext MakeIoContext();

  int Read(uint8_t* buffer, int size);
  int64_t Seek(int64_t offset, int whence);

 private:
  // Learns the size of the next file, waiting for it; false when there is none or it will not
  // come.
  bool LearnNextSize();
  bool AllSizesKnown() const { return starts_.size() == count_; }
  bool OpenFileAt(size_t index);

  PartFiles& files_;
  size_t part_;
  size_t count_;
  bool seekable_;
  bool failed_ = false;          // a file will not come
  std::vector<int64_t> starts_;  // offset of each file in the stream, for those of known size
  int64_t knownEnd_ = 0;         // where the files of known size end
  int64_t position_ = 0;
  size_t openIndex_ = SIZE_MAX;
  FileDescriptor open_;
};

}  // namespace ch
