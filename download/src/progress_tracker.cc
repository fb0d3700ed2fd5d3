/*
 * Tracks one lesson's progress for a DownloadObserver. Every public method takes mutex_, and
 * ReportLocked runs with that lock held. State changes and endings report at once, while AddBytes
 * and SegmentDone report at most every kReportInterval. Resumed bytes count as done but never
 * reach the speed meter.
 */
#include "progress_tracker.h"

#include <algorithm>

namespace ch {
namespace {

constexpr std::chrono::milliseconds kReportInterval{200};

}  // namespace

ProgressTracker::ProgressTracker(int number, DownloadObserver& observer)
    : observer_(observer), meter_(SpeedMeter::Clock::now()) {
  progress_.number = number;
}

void ProgressTracker::SetState(LessonState state) {
  std::lock_guard lock(mutex_);
  progress_.state = state;
  ReportLocked(true);
}

void ProgressTracker::Fail(const std::string& reason) {
  std::lock_guard lock(mutex_);
  progress_.state = LessonState::kFailed;
  progress_.failure = reason;
  progress_.bytesPerSecond = 0;
  progress_.secondsLeft.reset();
  ReportLocked(true);
}

void ProgressTracker::Finish(LessonState state, const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  progress_.state = state;
  progress_.file = file;
  progress_.bytesPerSecond = 0;
  progress_.secondsLeft.reset();
  if (state == LessonState::kDone) {
    // A lesson that ends as done shows its expected size equal to the bytes it actually has.
    progress_.bytesExpected = progress_.bytesDone;
  }
  ReportLocked(true);
}

void ProgressTracker::AddResumedBytes(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  // No report and no meter update: these bytes take no part in the speed.
  progress_.bytesDone += bytes;
}

void ProgressTracker::AddBytes(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  progress_.bytesDone += bytes;
  meter_.Add(bytes, SpeedMeter::Clock::now());
  ReportLocked(false);
}

void ProgressTracker::RemoveBytes(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  // Clamped at zero. With 300 bytes done, removing 500 leaves 0.
  progress_.bytesDone -= std::min(bytes, progress_.bytesDone);
}

void ProgressTracker::SetExpected(std::optional<uint64_t> bytes) {
  std::lock_guard lock(mutex_);
  progress_.bytesExpected = bytes;
}

void ProgressTracker::SetSegmentCount(size_t count) {
  std::lock_guard lock(mutex_);
  segmentCount_ = count;
  segmentsDone_ = 0;
  segmentBytesDone_ = 0;
}

void ProgressTracker::SegmentDone(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  ++segmentsDone_;
  segmentBytesDone_ += bytes;
  // The estimate is the average finished segment size, in integer division, times the count. For
  // example, 3 segments totalling 3,000,001 bytes out of 10 give 1,000,000 × 10 = 10,000,000.
  // segmentsDone_ is at least 1 here.
  progress_.bytesExpected = segmentBytesDone_ / segmentsDone_ * segmentCount_;
  ReportLocked(false);
}

LessonProgress ProgressTracker::Snapshot() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

void ProgressTracker::ReportLocked(bool always) {
  const auto now = SpeedMeter::Clock::now();
  if (!always && now - lastReport_ < kReportInterval) {
    return;
  }
  lastReport_ = now;
  // Speed and time left are recomputed only while downloading. Fail and Finish set their own
  // values.
  if (progress_.state == LessonState::kDownloading) {
    progress_.bytesPerSecond = meter_.BytesPerSecond(now);
    if (progress_.bytesExpected && progress_.bytesPerSecond > 0) {
      // The estimate can fall short, so the bytes left are clamped at 0. With 1,000 expected and
      // 1,200 done, 0 seconds are left.
      const uint64_t left =
          *progress_.bytesExpected - std::min(*progress_.bytesExpected, progress_.bytesDone);
      progress_.secondsLeft = static_cast<double>(left) / progress_.bytesPerSecond;
    }
  }
  // The observer is called with mutex_ held, so its calls never overlap. Calling back into this
  // tracker from LessonChanged would deadlock on the non-recursive mutex.
  observer_.LessonChanged(progress_);
}

}  // namespace ch
