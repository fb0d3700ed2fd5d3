// What the steps of one lesson's download share, and the fetches of small bodies and the
// publishing of the finished file that several of them need.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "download/lesson_downloader.h"
#include "download/result.h"
#include "folder.h"
#include "progress_tracker.h"
#include "retry_policy.h"

namespace ch {

struct LessonRun {
  LessonRun(const LessonVideo& lesson, const Folder& folder, const Folder& staging,
            const DownloadSettings& settings, SegmentFetcher& fetcher, ProgressTracker& tracker,
            const DownloadCancel& cancel, std::string finalName)
      : lesson(lesson),
        folder(folder),
        staging(staging),
        settings(settings),
        fetcher(fetcher),
        tracker(tracker),
        cancel(cancel),
        policy(settings.retry, cancel),
        finalName(std::move(finalName)) {}

  const LessonVideo& lesson;
  const Folder& folder;
  // The lesson's own hidden folder, locked for this run: an HLS lesson stages its pieces there.
  const Folder& staging;
  const DownloadSettings& settings;
  SegmentFetcher& fetcher;
  ProgressTracker& tracker;
  const DownloadCancel& cancel;
  RetryPolicy policy;
  std::string finalName;  // where the video goes in `folder`; a kept media file may change it

  FetchOrder Order(const std::string& url) const {
    return FetchOrder{url, std::nullopt, "", lesson.lessonPage};
  }
};

struct SmallBody {
  std::string body;
  std::string finalUrl;  // the address after redirections
};

// The whole body at `url`, at most `mostBytes`, tried again where a retry may help.
Result<SmallBody> FetchSmall(LessonRun& run, const std::string& url, uint64_t mostBytes);
// The same for several addresses at once, through the fetcher's parallel transfers; the bodies
// come in the order of `urls`.
Result<std::vector<SmallBody>> FetchSmallBodies(LessonRun& run,
                                                const std::vector<std::string>& urls,
                                                uint64_t mostBytes);

// Gives the lesson's complete file `from`, marked with the lesson, the run's final name for
// good, and syncs the folder. Should another file have taken that name meanwhile, the next free
// name of the same extension is taken instead; a file is never replaced.
Status PublishLessonFile(LessonRun& run, const std::string& from);

// Writes the lesson's video with `write` into a file of its own under a temporary name, and
// publishes it once it is on the disk; a cancel before that, or any failure, takes the file away.
Status WriteAndPublish(LessonRun& run, const std::function<Status(FileWriter& output)>& write);

// The extension of a file name, without its dot; "" without one.
std::string ExtensionOf(const std::string& name);

}  // namespace ch
