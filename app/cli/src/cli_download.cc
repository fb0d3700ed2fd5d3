/*
 * Downloads the harvested lessons' videos once the harvest is over. DownloadHarvestedLessons makes
 * the folder and turns each lesson that has a video address into a LessonVideo and a "第N课 title"
 * label. It then hands them to DownloadLessons with an HTTP fetcher tied to the same cancel flag.
 * Tally sees every progress event first, counting outcomes, and passes it on to the
 * ProgressPrinter unless quiet. Its counts become the DownloadRunResult and the summary line.
 */
#include "cli_download.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <system_error>

#include "cli/control_escape.h"
#include "download/lesson_downloader.h"
#include "fetcher/http_fetcher.h"
#include "progress_printer.h"
#include "text/gbk_codec.h"

namespace ch {
namespace {

// Counts the lessons that did not reach the disk.
class Tally : public DownloadObserver {
 public:
  // next may be null, as under --quiet; the counting happens either way.
  explicit Tally(DownloadObserver* next) : next_(next) {}
  void LessonChanged(const LessonProgress& progress) override {
    if (progress.state == LessonState::kFailed) {
      ++failed_;
    } else if (progress.state == LessonState::kCancelled) {
      // A flag rather than a count: one cancelled lesson marks the whole run interrupted.
      cancelled_ = true;
    } else if (progress.state == LessonState::kDone) {
      ++done_;
    } else if (progress.state == LessonState::kAlreadyThere) {
      ++alreadyThere_;
    }
    if (next_ != nullptr) {
      next_->LessonChanged(progress);
    }
  }
  int failed_ = 0;
  int done_ = 0;
  int alreadyThere_ = 0;
  bool cancelled_ = false;

 private:
  DownloadObserver* next_;
};

std::string LabelOf(const Lesson& lesson) {
  return "第" + std::to_string(lesson.number) + "课 " + GbkToUtf8(lesson.title.View());
}

}  // namespace

DownloadRunResult DownloadHarvestedLessons(const std::vector<Lesson>& lessons,
                                           const CliOptions& options,
                                           const DownloadCancel& cancel) {
  DownloadRunResult result;
  std::error_code error;
  std::filesystem::create_directories(options.downloadFolder, error);
  if (error) {
    std::cerr << "course-harvest-cli: cannot make the folder "
              << EscapeTsvField(options.downloadFolder) << ": " << error.message() << '\n';
    // Nothing can be downloaded, so every lesson counts as failed: 5 lessons give failed 5 and, in
    // RunCli, exit code 3.
    result.failed = static_cast<int>(lessons.size());
    return result;
  }
  std::vector<LessonVideo> videos;
  std::map<int, std::string> labels;
  // Lessons without an address never reach the downloader, but they still count as failed below.
  int withoutAddress = 0;
  for (const Lesson& lesson : lessons) {
    if (lesson.videoAddress.IsEmpty()) {
      ++withoutAddress;  // its problem line was shown with the harvest
      continue;
    }
    videos.push_back({lesson.number, lesson.title.ToStdString(), lesson.videoAddress.ToStdString(),
                      lesson.lessonAddress.ToStdString()});
    // Keyed by lesson number, which ProgressPrinter looks up for each event; LabelOf decodes the
    // GBK title to UTF-8.
    labels[lesson.number] = LabelOf(lesson);
  }
  // Redraws in place only when standard error is a terminal; otherwise each lesson gets just its
  // end line.
  ProgressPrinter printer(std::cerr, std::move(labels), isatty(STDERR_FILENO) == 1);
  Tally tally(options.quiet ? nullptr : &printer);
  HttpFetcherSettings fetcherSettings;
  fetcherSettings.proxy = options.proxy;
  const std::unique_ptr<SegmentFetcher> fetcher = MakeHttpFetcher(fetcherSettings, cancel);
  DownloadLessons(videos, options.downloadFolder, DownloadSettings(), *fetcher, tally, cancel);
  // For example, 10 lessons with 2 lacking an address and 1 failed download give failed 3.
  result.failed = tally.failed_ + withoutAddress;
  // Either a cancelled lesson or the flag alone marks the run interrupted.
  result.interrupted = tally.cancelled_ || cancel.IsCancelled();
  // Left out when interrupted, because the caller prints its own interrupted line.
  if (!options.quiet && !result.interrupted) {
    std::cerr << lessons.size() << " lessons: " << tally.done_ << " downloaded, "
              << tally.alreadyThere_ << " already there, " << result.failed << " failed\n";
  }
  return result;
}

}  // namespace ch
