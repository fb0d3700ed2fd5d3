/*
 * Measures how long DownloadLesson takes to return after a cancel, in two situations each round.
 * CancelAt cancels from the observer once a set share of the lesson's bytes is done.
 * CancelInTheRemux cancels from a watcher thread once a file in the folder reaches a set size. One
 * DownloadCancel is shared by the fetcher, the canceller and DownloadLesson, and each function
 * returns the seconds from the cancel to the return. MeasureCancelLatency runs the two in that
 * order in one folder and reports their medians.
 */
#include "cancel_latency.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "download/lesson_downloader.h"
#include "fetcher/http_fetcher.h"
#include "rounds.h"

namespace ch {
namespace {

using Clock = std::chrono::steady_clock;

// Cancels once the lesson has `fraction` of its bytes, and notes when.
class CancelNearTheEnd : public DownloadObserver {
 public:
  CancelNearTheEnd(DownloadCancel cancel, double fraction)
      : cancel_(std::move(cancel)), fraction_(fraction) {}
  void LessonChanged(const LessonProgress& progress) override {
    // Fires at most once, and only when the expected size is known. With 100 MB expected and a
    // fraction of 0.97, it cancels at the first report with at least 97 MB done.
    if (!cancelledAt_ && progress.bytesExpected &&
        double(progress.bytesDone) >= fraction_ * double(*progress.bytesExpected)) {
      // The time is taken before Cancel, so the measured span covers everything after the request.
      cancelledAt_ = Clock::now();
      cancel_.Cancel();
    }
  }
  std::optional<Clock::time_point> CancelledAt() const { return cancelledAt_; }

 private:
  DownloadCancel cancel_;
  double fraction_;
  std::optional<Clock::time_point> cancelledAt_;
};

class Silent : public DownloadObserver {
 public:
  void LessonChanged(const LessonProgress&) override {}
};

LessonVideo Lesson(const std::string& playlist) {
  return LessonVideo{1, "bench", playlist, ""};
}

// Runs the lesson until it has `fraction` of its bytes, cancels, and gives the seconds to the
// return.
double CancelAt(const std::string& playlist, const std::filesystem::path& folder, double fraction) {
  DownloadCancel cancel;
  const std::unique_ptr<SegmentFetcher> fetcher = MakeHttpFetcher(HttpFetcherSettings(), cancel);
  CancelNearTheEnd observer(cancel, fraction);
  const LessonProgress end =
      DownloadLesson(Lesson(playlist), folder, DownloadSettings(), *fetcher, observer, cancel);
  Check(end.state == LessonState::kCancelled && observer.CancelledAt().has_value(),
        "the cancelled download");
  return std::chrono::duration<double>(Clock::now() - *observer.CancelledAt()).count();
}

// Cancels a rerun once its remux has written `bytes`, and gives the seconds to the return.
double CancelInTheRemux(const std::string& playlist, const std::filesystem::path& folder,
                        uintmax_t bytes) {
  DownloadCancel cancel;
  Clock::time_point cancelledAt;
  std::thread watcher([&] {
    const std::filesystem::path output = folder / ".第1课 bench.mp4.tmp";
    std::error_code error;
    // While the file does not exist yet, file_size sets the error and returns no real size, so the
    // loop also keeps waiting on error.
    while (std::filesystem::file_size(output, error) < bytes || error) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    cancelledAt = Clock::now();
    cancel.Cancel();
  });
  const std::unique_ptr<SegmentFetcher> fetcher = MakeHttpFetcher(HttpFetcherSettings(), cancel);
  Silent silent;
  const LessonProgress end =
      DownloadLesson(Lesson(playlist), folder, DownloadSettings(), *fetcher, silent, cancel);
  // This is taken before the join, so the wait for the watcher is not counted.
  const Clock::time_point returned = Clock::now();
  // The join also makes the watcher's write of cancelledAt visible to this thread before it is
  // read below.
  watcher.join();
  Check(end.state == LessonState::kCancelled, "the cancelled remux");
  return std::chrono::duration<double>(returned - cancelledAt).count();
}

}  // namespace

CancelLatency MeasureCancelLatency(const std::string& playlist, const TempDirectory& directory,
                                   int rounds) {
  std::vector<double> lastSegments;
  std::vector<double> remux;
  for (int round = 0; round < rounds; ++round) {
    const std::filesystem::path folder = directory.Path() / "cancel";
    // The folder is cleared each round but not between the two calls, so the remux run starts from
    // what the cancelled run left in the folder.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    lastSegments.push_back(CancelAt(playlist, folder, 0.97));
    // 20u << 20 is 20,971,520 bytes.
    remux.push_back(CancelInTheRemux(playlist, folder, 20u << 20));
    std::printf("cancel round %d: at the last segments %.3f s, in the remux %.3f s\n", round + 1,
                lastSegments.back(), remux.back());
  }
  return {Median(lastSegments), Median(remux)};
}

}  // namespace ch
