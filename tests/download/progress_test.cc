/*
 * Checks the speed meter's rate at chosen instants of a fixed timeline, and the progress tracker's
 * size estimate and the states, sizes and reasons it reports to a recording observer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "progress_tracker.h"
#include "speed_meter.h"

namespace ch {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Expected rates: 5000 bytes over the one second since start, then over two; 15000 over five; at
// seven only the later 10000 over five; at eleven nothing is left in the window.
TEST(SpeedMeterTest, BytesPerSecondOverTheLastFewSeconds) {
  const SpeedMeter::Clock::time_point start{};
  SpeedMeter meter(start);
  EXPECT_EQ(meter.BytesPerSecond(start), 0);
  meter.Add(5000, start + seconds(1));
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(start + seconds(1)), 5000);
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(start + seconds(2)), 2500);
  meter.Add(10000, start + seconds(5));
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(start + seconds(5)), 3000);
  // The first sample has left the window.
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(start + seconds(7)), 2000);
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(start + seconds(11)), 0);
}

class Recorder : public DownloadObserver {
 public:
  // Keeps a copy of every notification, so a test can check the first, the last and how many came.
  void LessonChanged(const LessonProgress& progress) override { seen.push_back(progress); }
  std::vector<LessonProgress> seen;
};

TEST(ProgressTrackerTest, HlsEstimateFollowsTheAverageSegment) {
  Recorder recorder;
  ProgressTracker tracker(7, recorder);
  tracker.SetState(LessonState::kDownloading);
  // The estimate is the average finished segment times the count: 300 bytes gives 3000, then (300
  // + 100) / 2 times 10 gives 2000.
  tracker.SetSegmentCount(10);
  tracker.AddResumedBytes(300);
  tracker.SegmentDone(300);
  EXPECT_EQ(tracker.Snapshot().bytesExpected, 3000u);
  tracker.AddBytes(100);
  tracker.SegmentDone(100);
  EXPECT_EQ(tracker.Snapshot().bytesExpected, 2000u);
  EXPECT_EQ(tracker.Snapshot().bytesDone, 400u);
  // Once finished, the expected size becomes the 400 bytes actually done rather than the estimate.
  tracker.Finish(LessonState::kDone, "/videos/x.mp4");
  ASSERT_GE(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen.front().state, LessonState::kDownloading);
  EXPECT_EQ(recorder.seen.back().number, 7);
  EXPECT_EQ(recorder.seen.back().state, LessonState::kDone);
  EXPECT_EQ(recorder.seen.back().bytesExpected, 400u);
  EXPECT_EQ(recorder.seen.back().file, "/videos/x.mp4");
}

TEST(ProgressTrackerTest, AFailureCarriesItsReason) {
  Recorder recorder;
  ProgressTracker tracker(1, recorder);
  tracker.SetState(LessonState::kDownloading);
  tracker.Fail("HTTP 404 for http://x/");
  // Two notifications: one for entering the downloading state and one for the failure.
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen.back().state, LessonState::kFailed);
  EXPECT_EQ(recorder.seen.back().failure, "HTTP 404 for http://x/");
}

}  // namespace
}  // namespace ch
