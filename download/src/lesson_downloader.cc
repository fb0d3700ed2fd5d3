/*
 * Runs lessons one after another into a folder: for each, chooses the final name, takes the
 * lesson's lock, ends early when a finished file of the lesson is found, and otherwise downloads
 * it, then removes or keeps its staging by the outcome. Each lesson's end becomes a final state on
 * its ProgressTracker. BatchRelay sits between the trackers and the caller's observer, passing
 * each lesson report on and adding batch totals: bytes done across lessons, a speed, and counts of
 * finished and failed lessons.
 */
#include "download/lesson_downloader.h"

#include "file_notes.h"
#include "folder.h"
#include "lesson_file_identity.h"
#include "lesson_lock.h"
#include "lesson_run.h"
#include "plain_download.h"
#include "progress_tracker.h"
#include "speed_meter.h"

namespace ch {
namespace {

// How a lesson ended: its status, and its file when it has one.
struct LessonEnd {
  LessonEnd(Status ended, std::string name = "", bool there = false)
      : status(std::move(ended)), file(std::move(name)), alreadyThere(there) {}

  Status status;
  std::string file;
  bool alreadyThere;
};

// What a crash after publishing may have left of the lesson whose file is there: its staging
// folder and its .part. Removed only under the lesson's lock, so never from under another run.
void RemoveLeftovers(const Folder& folder, LessonLock& lock, const std::string& finalName,
                     const LessonVideo& lesson) {
  const std::string part = PartNameFor(finalName);
  if (HoldsLesson(folder, part, lesson.address)) {
    RemoveWithNotes(folder, part);
  }
  // Its status is ignored: staging that cannot be removed now is left for a later run.
  static_cast<void>(lock.RemoveStaging());
}

LessonEnd DownloadInFolder(const LessonVideo& lesson, const Folder& folder,
                           const DownloadSettings& settings, SegmentFetcher& fetcher,
                           ProgressTracker& tracker, const DownloadCancel& cancel) {
  Result<FinalName> chosen = ChooseFinalName(folder, lesson.number, lesson.title, lesson.address);
  if (!chosen) {
    return LessonEnd(chosen.Error());
  }
  // A failed lock is acted on only after the search: a lesson found finished is reported done even
  // without the lock, and its leftovers are then left alone.
  Result<LessonLock> lock = LessonLock::Take(folder, chosen.Value().name);
  // Looked for under the lock: another run may have just finished the lesson.
  Result<std::optional<std::string>> found =
      chosen.Value().alreadyThere ? std::optional<std::string>(chosen.Value().name)
                                  : FindLessonFile(folder, lesson.number, lesson.address);
  if (!found) {
    return LessonEnd(found.Error());
  }
  if (found.Value()) {
    if (lock) {
      RemoveLeftovers(folder, lock.Value(), chosen.Value().name, lesson);
    }
    return LessonEnd(Done{}, *found.Value(), true);
  }
  if (!lock) {
    return LessonEnd(lock.Error());
  }
  // The run stages into the lock's staging folder.
  LessonRun run(lesson, folder, lock.Value().Staging(), settings, fetcher, tracker, cancel,
                chosen.Value().name);
  LessonEnd end(DownloadPlainOrPlaylist(run), run.finalName);
  if (end.status) {
    // The video is there for good: a staging folder that cannot go now goes with a later run.
    static_cast<void>(lock.Value().RemoveStaging());
  } else {
    // On failure the staging stays for a later run to resume from, unless it is empty.
    lock.Value().RemoveStagingIfEmpty();
  }
  return end;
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
    // Waiting reports carry no bytes and end nothing, so they are passed on without touching the
    // batch totals.
    if (progress.state == LessonState::kWaiting) {
      return;
    }
    // Bytes added since this lesson's last report, never below zero: a report of 300 after one of
    // 500 adds 0.
    const uint64_t added = progress.bytesDone - std::min(progress.bytesDone, lessonBytes_);
    lessonBytes_ = progress.bytesDone;
    meter_.Add(added, SpeedMeter::Clock::now());
    batch_.bytesDone = earlierBytes_ + lessonBytes_;
    batch_.bytesPerSecond = meter_.BytesPerSecond(SpeedMeter::Clock::now());
    // Any state other than downloading ends the lesson: its bytes move into earlierBytes_ so the
    // next lesson counts from zero, and with 800 earlier and 200 here bytesDone stays 1000 across
    // the move.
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
  // A cancel before the start ends the lesson as cancelled without opening the folder.
  if (cancel.IsCancelled()) {
    tracker.Finish(LessonState::kCancelled);
    return tracker.Snapshot();
  }
  tracker.SetState(LessonState::kDownloading);
  Result<Folder> opened = Folder::Open(folder);
  const LessonEnd end =
      opened ? DownloadInFolder(lesson, opened.Value(), settings, fetcher, tracker, cancel)
             : LessonEnd(opened.Error());
  if (end.status) {
    tracker.Finish(end.alreadyThere ? LessonState::kAlreadyThere : LessonState::kDone,
                   folder / end.file);
  } else if (end.status.Is(FailureCode::kCancelled)) {
    tracker.Finish(LessonState::kCancelled);
  } else {
    tracker.Fail(end.status.Reason());
  }
  return tracker.Snapshot();
}

BatchProgress DownloadLessons(std::span<const LessonVideo> lessons,
                              const std::filesystem::path& folder, const DownloadSettings& settings,
                              SegmentFetcher& fetcher, DownloadObserver& observer,
                              const DownloadCancel& cancel) {
  BatchRelay relay(observer, lessons.size());
  for (const LessonVideo& lesson : lessons) {
    // Every lesson is first reported as waiting, so the observer knows the whole list before the
    // first download starts.
    LessonProgress waiting;
    waiting.number = lesson.number;
    relay.LessonChanged(waiting);
  }
  for (const LessonVideo& lesson : lessons) {
    // Lessons run one at a time; after a cancel, each remaining lesson still gets its own call and
    // ends as cancelled at once.
    DownloadLesson(lesson, folder, settings, fetcher, relay, cancel);
  }
  return relay.Batch();
}

}  // namespace ch
