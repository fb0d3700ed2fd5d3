// An output file that appears whole or not at all.
//
// Everything is written to a temporary file in the destination's folder; Commit() flushes it to
// the disk and renames it over the destination, so a reader sees the old file or the complete new
// one, and a run that fails or is interrupted leaves no half file behind.
#pragma once

#include <fstream>
#include <string>

namespace ch {

class AtomicOutputFile {
 public:
  // Creates the temporary file next to `path`; Ok() tells whether that worked, Error() why not.
  explicit AtomicOutputFile(std::string path);
  // Removes the temporary file unless committed.
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  std::ostream& Stream() { return stream_; }

  // Flushes, syncs and renames the file into place, with the permissions a new file would get;
  // false, with Error() set and the temporary file removed, when any step fails.
  bool Commit();

 private:
  void Fail(const std::string& step, int error);

  std::string path_;
  std::string temporaryPath_;
  std::ofstream stream_;
  std::string error_;
  bool committed_ = false;
};

}  // namespace ch
