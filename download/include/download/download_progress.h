// What a download reports while it runs: per lesson and for the whole batch. No toolkit types:
// the window turns these into its own events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ch {

enum class LessonState {
  kWaiting,
  kDownloading,
  kDone,          // the video file is complete
  kAlreadyThere,  // a complete file of this lesson was there before
  kFailed,        // see `failure`
  kCancelled,     // stopped on request; what was fetched stays staged for a later run
};

struct LessonProgress {
  int number = 0;
  LessonState state = LessonState::kWaiting;
  uint64_t bytesDone = 0;
  // The Content-Length where known; for HLS an estimate: the average size of the segments done
  // so far times the segment count.
  std::optional<uint64_t> bytesExpected;
  double bytesPerSecond = 0;  // over the last few seconds
  std::optional<double> secondsLeft;
  std::string failure;         // kFailed: why, for a person to read
  std::filesystem::path file;  // kDone, kAlreadyThere: the video file
};

struct BatchProgress {
  size_t lessons = 0;
  size_t finished = 0;  // lessons done, already there, failed or cancelled
  size_t failed = 0;
  uint64_t bytesDone = 0;
  double bytesPerSecond = 0;
};

// Calls come one at a time, but not always from the same thread: an observer that hands them
// to a window thread must do so itself.
class DownloadObserver {
 public:
  virtual ~DownloadObserver() = default;
  virtual void LessonChanged(const LessonProgress& progress) = 0;
  virtual void BatchChanged(const BatchProgress&) {}
};

}  // namespace ch
