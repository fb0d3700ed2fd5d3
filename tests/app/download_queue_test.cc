// The download queue's reports as the window receives them: whatever the threads' timing, the
// last report of a lesson is its outcome, so that no row is left showing "waiting" for good.
#include "download_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fixture_site.h"
#include "http/page_access.h"
#include "temp_directory.h"

namespace ch {

// The states by name in the test's messages.
void PrintTo(LessonState state, std::ostream* out) {
  constexpr const char* kNames[] = {"waiting",       "downloading", "done",
                                    "already there", "failed",      "cancelled"};
  *out << kNames[static_cast<int>(state)];
}

namespace {

bool IsOutcome(LessonState state) {
  return state != LessonState::kWaiting && state != LessonState::kDownloading;
}

// Every lesson's reported states, in order of arrival. A report made on the thread that built
// the log (the enqueuing thread) lingers until that lesson's outcome is in, or for `linger`:
// a worker able to start a lesson before its waiting report got through overtakes that report
// for certain, while a queue that holds the lesson back just makes the report wait out `linger`.
class ReportLog {
 public:
  explicit ReportLog(std::chrono::milliseconds linger) : linger_(linger) {}

  void Record(const std::string& key, const LessonProgress& progress) {
    std::unique_lock lock(mutex_);
    if (std::this_thread::get_id() == enqueuer_) {
      changed_.wait_for(lock, linger_, [&] { return HasOutcome(key); });
    }
    states_[key].push_back(progress.state);
    changed_.notify_all();
  }

  // False when a lesson has no outcome after a minute: the queue lost it.
  bool WaitForOutcomes(const std::vector<std::string>& keys) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] {
      return std::all_of(keys.begin(), keys.end(),
                         [&](const auto& key) { return HasOutcome(key); });
    });
  }

  std::map<std::string, std::vector<LessonState>> States() const {
    std::lock_guard lock(mutex_);
    return states_;
  }

 private:
  bool HasOutcome(const std::string& key) const {
    const auto found = states_.find(key);
    return found != states_.end() &&
           std::any_of(found->second.begin(), found->second.end(), IsOutcome);
  }

  const std::chrono::milliseconds linger_;
  const std::thread::id enqueuer_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::vector<LessonState>> states_;
};

TEST(DownloadQueueTest, TheLastReportOfEveryLessonIsItsOutcome) {
  InitializePageAccess();
  FixtureSite site;  // 404 for every video: each lesson fails at once, without a retry
  TempDirectory folder;
  ReportLog log(std::chrono::milliseconds(500));
  std::vector<std::string> keys;
  {
    DownloadQueue queue(
        [&](const std::string& key, const LessonProgress& progress) { log.Record(key, progress); });
    for (int number = 1; number <= 3; ++number) {
      const DownloadJob job{{number, "lesson", site.Url("/missing/" + std::to_string(number)), ""},
                            folder.Path()};
      keys.push_back(DownloadKey(job));
      ASSERT_TRUE(queue.Enqueue(job));
    }
    ASSERT_TRUE(log.WaitForOutcomes(keys));
  }  // the worker is joined: no report comes later
  const auto states = log.States();
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    const std::vector<LessonState>& lesson = states.at(key);
    EXPECT_EQ(lesson.front(), LessonState::kWaiting);
    EXPECT_EQ(lesson.back(), LessonState::kFailed);
    EXPECT_EQ(std::count_if(lesson.begin(), lesson.end(), IsOutcome), 1);
  }
}

}  // namespace
}  // namespace ch
