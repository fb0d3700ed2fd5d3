// The command line's download killed with SIGKILL in the middle, then run again: the rerun
// fetches only the segments that were not staged when the process died.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "download_fixture.h"
#include "fixture_site.h"
#include "run_command.h"
#include "test_media.h"

namespace ch {
namespace {

constexpr int kSegments = 20;

// The entry of `folder` whose name ends with `suffix`; empty when there is none.
std::filesystem::path EntryEndingWith(const std::filesystem::path& folder,
                                      const std::string& suffix) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().ends_with(suffix)) {
      return entry.path();
    }
  }
  return {};
}

// How many times each segment was asked for among `requests`.
std::map<int, int> SegmentCounts(const std::vector<SiteRequest>& requests) {
  std::map<int, int> counts;
  for (const SiteRequest& request : requests) {
    if (request.path.starts_with("/long/seg")) {
      ++counts[std::stoi(request.path.substr(9))];
    }
  }
  return counts;
}

TEST(InterruptedCliTest, ARerunAfterAKillFetchesOnlyWhatWasNotStaged) {
  ScriptedSite media(SharedTestMedia());
  // Slow enough that the kill comes with most segments still to fetch.
  media.Delay("/long/seg", 250);
  FixtureSite course;
  course.Put("/lesson/1", FixtureSite::LessonPage(media.Url("/long/index.m3u8")));
  course.Put("/course", FixtureSite::CoursePage("<a href=\"" + course.Url("/lesson/1") + "\">" +
                                                Gbk("第1课 序曲") + "</a>\n"));
  const TempDirectory directory;
  const std::filesystem::path folder = directory.Path() / "videos";
  const std::vector<std::string> command = {COURSE_HARVEST_CLI, "--download", folder.string(),
                                            course.Url("/course")};

  const pid_t first = StartCommand(command, directory.File("first.log"));
  ASSERT_GT(first, 0);
  std::filesystem::path staging;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < giveUp &&
         (staging.empty() || JournalledSegments(staging).size() < 4)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (staging.empty() && std::filesystem::exists(folder)) {
      staging = EntryEndingWith(folder, ".staging");
    }
  }
  kill(first, SIGKILL);
  EXPECT_EQ(WaitForCommand(first), -1);  // killed, not ended
  ASSERT_FALSE(staging.empty());
  const std::vector<size_t> journalled = JournalledSegments(staging);
  ASSERT_GE(journalled.size(), 4u);
  ASSERT_LT(journalled.size(), static_cast<size_t>(kSegments)) << "the kill came too late";
  const std::map<int, int> firstRun = SegmentCounts(media.Requests());
  const size_t firstRequests = media.Requests().size();

  ASSERT_EQ(RunCommand(command, directory.File("second.log")), 0);
  const std::vector<SiteRequest> all = media.Requests();
  const std::map<int, int> secondRun =
      SegmentCounts(std::vector<SiteRequest>(all.begin() + firstRequests, all.end()));

  const std::set<int> staged(journalled.begin(), journalled.end());
  for (int segment = 0; segment < kSegments; ++segment) {
    SCOPED_TRACE(segment);
    const int before = firstRun.contains(segment) ? firstRun.at(segment) : 0;
    const int after = secondRun.contains(segment) ? secondRun.at(segment) : 0;
    EXPECT_LE(before, 1);
    // A staged segment is not fetched again; every other one is fetched once.
    EXPECT_EQ(after, staged.contains(segment) ? 0 : 1);
  }
  // Fetched by both runs: only the transfers in flight at the kill, at most four at a time.
  int fetchedTwice = 0;
  for (const auto& [segment, count] : secondRun) {
    fetchedTwice += firstRun.contains(segment) ? 1 : 0;
  }
  EXPECT_LE(fetchedTwice, 4);
  std::cout << journalled.size() << " segments staged at the kill, " << fetchedTwice
            << " fetched by both runs\n";

  const std::filesystem::path video = EntryEndingWith(folder, ".mp4");
  ASSERT_FALSE(video.empty());
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{video.filename().string()});
  const MediaReport report = ProbeMedia(video);
  EXPECT_EQ(report.codecs, (std::vector<std::string>{"h264", "aac"}));
  EXPECT_NEAR(report.duration, kSegments, 0.35);
  EXPECT_TRUE(DecodesCleanly(video));
}

}  // namespace
}  // namespace ch
