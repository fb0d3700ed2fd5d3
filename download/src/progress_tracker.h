// One lesson's progress as its transfers report bytes from any thread, handed to the observer
// one call at a time: every change of state at once, byte counts at most every 200 ms.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "download/download_progress.h"
#include "speed_meter.h"

namespace ch {

class ProgressTracker {
 public:
  ProgressTracker(int number, DownloadObserver& observer);

  void SetState(LessonState state);
  void Fail(const std::string& reason);
  void Finish(LessonState state, const std::filesystem::path& file = {});

  // Bytes that are already on disk from an earlier run: done, but not part of the speed.
  void AddResumedBytes(uint64_t bytes);
  // Bytes that just arrived.
  void AddBytes(uint64_t bytes);
  // A transfer restarts from nothing: its earlier bytes no longer count.
  void RemoveBytes(uint64_t bytes);
  void SetExpected(std::optional<uint64_t> bytes);
  // For HLS: the segment count (which starts the estimate afresh), and each finished segment's
  // size, for the estimate.
  void SetSegmentCount(size_t count);
  void SegmentDone(uint64_t bytes);

  LessonProgress Snapshot() const;

 private:
  void ReportLocked(bool always);

  mutable std::mutex mutex_;
  DownloadObserver& observer_;
  LessonProgress progress_;
  SpeedMeter meter_;
  SpeedMeter::Clock::time_point lastReport_;
  size_t segmentCount_ = 0;
  size_t segmentsDone_ = 0;
  uint64_t segmentBytesDone_ = 0;
};

}  // namespace ch
