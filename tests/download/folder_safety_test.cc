// Nothing outside the chosen folder is ever written, renamed or removed, whatever links are
// planted at the names a download uses; and two runs on one folder keep apart, a lesson held by
// one run being left alone by the other.
#include <gtest/gtest.h>

#include <thread>

#include "download_fixture.h"
#include "lesson_lock.h"
#include "media_site.h"
#include "temp_directory.h"
#include "test_media.h"

namespace ch {
namespace {

// 3 s of Matroska, which the download remuxes into an MP4; made once per test program.
const std::string& MatroskaFile() {
  static const std::string bytes = [] {
    const TempDirectory scratch;
    const std::filesystem::path file = scratch.Path() / "plain.mkv";
    EXPECT_TRUE(MakeMediaFile(file));
    return ReadText(file);
  }();
  return bytes;
}

class FolderSafetyTest : public HttpDownloadTest {
 protected:
  void SetUp() override {
    site_.Put("/plain.mkv", MatroskaFile());
    std::filesystem::create_directory(lessons_);
    std::filesystem::create_directory(outside_);
    WriteText(outside_ / "precious", "keep");
  }
  // The outside is as it was: its file unchanged, and nothing else made there.
  void ExpectOutsideUntouched() {
    EXPECT_EQ(ReadText(outside_ / "precious"), "keep");
    EXPECT_EQ(FolderEntries(outside_), std::vector<std::string>{"precious"});
  }
  std::filesystem::path Link(const std::string& name, const std::filesystem::path& target) {
    const std::filesystem::path link = lessons_ / name;
    std::filesystem::create_symlink(target, link);
    return link;
  }

  std::filesystem::path lessons_ = folder_.Path() / "lessons";
  std::filesystem::path outside_ = folder_.Path() / "outside";
};

TEST_F(FolderSafetyTest, LinksPlantedAtTheNamesOfTheVideoLeadNowhere) {
  struct Case {
    const char* name;
    const char* lesson;
    std::string link;
    std::filesystem::path target;
  };
  const Case cases[] = {
      {"the remux's output of an HLS lesson", "/ts/index.m3u8", ".第1课 序曲.mp4.tmp",
       outside_ / "precious"},
      {"the remux's output of a plain file", "/plain.mkv", ".第1课 序曲.mp4.tmp",
       outside_ / "precious"},
      {"a dangling remux output", "/ts/index.m3u8", ".第1课 序曲.mp4.tmp", outside_ / "made"},
      {"a dangling .part", "/plain.mp4", "第1课 序曲.mp4.part", outside_ / "made"},
      {"a .part leading to a file", "/plain.mp4", "第1课 序曲.mp4.part", outside_ / "precious"},
      {"the staging folder", "/ts/index.m3u8", ".第1课 序曲.mp4.staging", outside_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Link(c.link, c.target);
    ExpectPlayableMp4(Download(Lesson(c.lesson), lessons_), 3, lessons_);
    EXPECT_FALSE(std::filesystem::is_symlink(lessons_ / "第1课 序曲.mp4"));
    ExpectOutsideUntouched();
    std::filesystem::remove_all(lessons_);
    std::filesystem::create_directory(lessons_);
  }
}

// A staging folder kept from an earlier run may hold links at the names of its temporary files.
TEST_F(FolderSafetyTest, LinksPlantedInAKeptStagingFolderLeadNowhere) {
  settings_.retry.retries = 0;
  site_.Script("/ts/seg2.ts", Answer::Status(404));
  ASSERT_EQ(Download(Lesson("/ts/index.m3u8"), lessons_).state, LessonState::kFailed);
  const std::filesystem::path staging = StagingFolder(lessons_);
  ASSERT_TRUE(std::filesystem::exists(staging / "journal"));
  for (const char* name : {"segment-2.tmp", "journal.tmp"}) {
    std::filesystem::create_symlink(outside_ / "precious", staging / name);
  }
  std::filesystem::create_symlink(outside_ / "made", staging / "segment-1.tmp");
  ExpectPlayableMp4(Download(Lesson("/ts/index.m3u8"), lessons_), 3, lessons_);
  ExpectOutsideUntouched();
}

// While one run holds a lesson, another leaves it alone and says why; once the first lets go,
// the lesson is downloaded.
TEST_F(FolderSafetyTest, ALessonHeldByAnotherRunIsLeftAlone) {
  Result<Folder> folder = Folder::Open(lessons_);
  ASSERT_TRUE(folder.Ok());
  {
    Result<LessonLock> held = LessonLock::Take(folder.Value(), "第1课 序曲.mp4");
    ASSERT_TRUE(held.Ok()) << held.Reason();
    const LessonProgress progress = Download(Lesson("/plain.mp4"), lessons_);
    EXPECT_EQ(progress.state, LessonState::kFailed);
    EXPECT_EQ(progress.failure,
              (lessons_ / "第1课 序曲.mp4").string() + " is in use by another run");
    EXPECT_EQ(site_.Count("/plain.mp4"), 0);
  }
  ExpectPlayableMp4(Download(Lesson("/plain.mp4"), lessons_), 3, lessons_);
}

// Two runs started on one folder at once: one downloads each lesson, the other finds it in use
// or already there, and every video is the file the server has, byte for byte.
TEST_F(FolderSafetyTest, TwoRunsOnOneFolderKeepApart) {
  site_.Delay("/plain.mp4", 200);
  site_.Delay("/ts/seg", 100);
  const LessonVideo lessons[] = {Lesson("/plain.mp4", 1, "一"), Lesson("/ts/index.m3u8", 2, "二")};
  std::vector<LessonProgress> ends[2];
  std::thread runs[2];
  for (int run = 0; run < 2; ++run) {
    runs[run] = std::thread([&, run] {
      DownloadCancel cancel;
      RecordingObserver observer;
      const std::unique_ptr<SegmentFetcher> fetcher = MakeHttpFetcher(fetcherSettings_, cancel);
      for (const LessonVideo& lesson : lessons) {
        ends[run].push_back(
            DownloadLesson(lesson, lessons_, settings_, *fetcher, observer, cancel));
      }
    });
  }
  for (std::thread& run : runs) {
    run.join();
  }
  for (size_t lesson = 0; lesson < 2; ++lesson) {
    SCOPED_TRACE(lesson);
    int done = 0;
    for (const std::vector<LessonProgress>& run : ends) {
      const LessonProgress& end = run[lesson];
      done += end.state == LessonState::kDone ? 1 : 0;
      if (end.state == LessonState::kFailed) {
        EXPECT_NE(end.failure.find(" is in use by another run"), std::string::npos) << end.failure;
      } else if (end.state != LessonState::kDone) {
        EXPECT_EQ(end.state, LessonState::kAlreadyThere);
      }
    }
    EXPECT_EQ(done, 1);
  }
  EXPECT_EQ(ReadText(lessons_ / "第1课 一.mp4"), ReadText(SharedTestMedia() / "plain.mp4"));
  EXPECT_NEAR(ProbeMedia(lessons_ / "第2课 二.mp4").duration, 3, 0.35);
  EXPECT_TRUE(DecodesCleanly(lessons_ / "第2课 二.mp4"));
  EXPECT_EQ(FolderEntries(lessons_), (std::vector<std::string>{"第1课 一.mp4", "第2课 二.mp4"}));
}

}  // namespace
}  // namespace ch
