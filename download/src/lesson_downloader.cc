#include "download/lesson_downloader.h"

#include "hls_download.h"
#include "lesson_file_identity.h"
#include "plain_download.h"

namespace ch {
namespace {

// One attempt at the lesson from its address to its final file: a first fetch, or the resume of
// a .part file that an earlier attempt or run left. `transfer` receives how the fetch of the
// lesson's address ended.
Status RunLessonOnce(LessonRun& run, FetchResult& transfer) {
  const std::filesystem::path partPath = PartPathFor(run.finalPath);
  if (std::filesystem::exists(partPath)) {
    if (LessonSource(partPath) == run.lesson.address) {
      return ResumePlain(run, partPath, &transfer);
    }
    RemoveLessonFile(partPath);  // another lesson's leftover under this name
  }
  FirstBodySink sink(run, partPath);
  const FetchResult result =
      run.fetcher.Fetch(FetchOrder{run.lesson.address, std::nullopt, run.lesson.lessonPage}, sink);
  transfer = result;
  if (Status status = TransferStatus(result, sink.StopReason(), run.lesson.address); !status) {
    return status;
  }
  if (Status finished = sink.Finish(); !finished) {
    return finished;
  }
  if (sink.IsPlaylist()) {
    return DownloadHls(run, sink.TakePlaylist(), sink.FinalUrl());
  }
  return FinishPlain(run, partPath);
}

// The lesson, tried again while its address fails in a way that may pass; a plain file resumes
// from what the failed attempt wrote.
Status RunLesson(LessonRun& run) {
  for (int attempt = 1;; ++attempt) {
    FetchResult transfer;
    transfer.outcome = FetchResult::Outcome::kComplete;
    const Status status = RunLessonOnce(run, transfer);
    if (status || !transfer.retryable || attempt > run.settings.retry.retries ||
        !PauseBeforeRetry(run, attempt, transfer.retryAfterSeconds)) {
      return status ? status : Status(Failure{AfterAttempts(status.Reason(), attempt)});
    }
    // The next attempt counts from what is on disk.
    run.tracker.RemoveBytes(run.tracker.Snapshot().bytesDone);
  }
}

// Adds the batch's view to each lesson report.
class BatchRelay : public DownloadObserver {
 public:
  BatchRelay(DownloadObserver& observer, size_t lessons)
      : observer_(observer), meter_(SpeedMeter::Clock::now()) {
    batch_.lessons = lessons;
  }

  void LessonChanged(const LessonProgress& progress) override {
    observer_.LessonChanged(progress);
    if (progress.state == LessonState::kWaiting) {
      return;
    }
    const uint64_t added = progress.bytesDone - std::min(progress.bytesDone, lessonBytes_);
    lessonBytes_ = progress.bytesDone;
    meter_.Add(added, SpeedMeter::Clock::now());
    batch_.bytesDone = earlierBytes_ + lessonBytes_;
    batch_.bytesPerSecond = meter_.BytesPerSecond(SpeedMeter::Clock::now());
    if (progress.state != LessonState::kDownloading) {
      ++batch_.finished;
      batch_.failed += progress.state == LessonState::kFailed ? 1 : 0;
      earlierBytes_ += lessonBytes_;
      lessonBytes_ = 0;
    }
    observer_.BatchChanged(batch_);
  }

  const BatchProgress& Batch() const { return batch_; }

 private:
  DownloadObserver& observer_;
  BatchProgress batch_;
  SpeedMeter meter_;
  uint64_t earlierBytes_ = 0;
  uint64_t lessonBytes_ = 0;
};

}  // namespace

LessonProgress DownloadLesson(const LessonVideo& lesson, const std::filesystem::path& folder,
                              const DownloadSettings& settings, SegmentFetcher& fetcher,
                              DownloadObserver& observer, const DownloadCancel& cancel) {
  ProgressTracker tracker(lesson.number, observer);
  if (cancel.IsCancelled()) {
    tracker.Finish(LessonState::kCancelled);
    return tracker.Snapshot();
  }
  tracker.SetState(LessonState::kDownloading);
  Result<FinalPath> chosen = ChooseFinalPath(folder, lesson.number, lesson.title, lesson.address);
  if (!chosen) {
    tracker.Fail(chosen.Reason());
    return tracker.Snapshot();
  }
  if (chosen.Value().alreadyThere) {
    tracker.Finish(LessonState::kAlreadyThere, chosen.Value().path);
    return tracker.Snapshot();
  }
  LessonRun run{lesson, folder, settings, fetcher, tracker, cancel, chosen.Value().path};
  const Status status = RunLesson(run);
  if (status) {
    tracker.Finish(LessonState::kDone, run.finalPath);
  } else if (cancel.IsCancelled()) {
    tracker.Finish(LessonState::kCancelled);
  } else {
    tracker.Fail(status.Reason());
  }
  return tracker.Snapshot();
}

BatchProgress DownloadLessons(std::span<const LessonVideo> lessons,
                              const std::filesystem::path& folder, const DownloadSettings& settings,
                              SegmentFetcher& fetcher, DownloadObserver& observer,
                              const DownloadCancel& cancel) {
  BatchRelay relay(observer, lessons.size());
  for (const LessonVideo& lesson : lessons) {
    LessonProgress waiting;
    waiting.number = lesson.number;
    relay.LessonChanged(waiting);
  }
  for (const LessonVideo& lesson : lessons) {
    DownloadLesson(lesson, folder, settings, fetcher, relay, cancel);
  }
  return relay.Batch();
}

}  // namespace ch
