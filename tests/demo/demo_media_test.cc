/*
 * Checks the demo course site's lesson videos from start to finish. For each kind of lesson,
 * DownloadLesson fetches the video through CurlTestFetcher into a temporary folder, and the file
 * is probed and decoded as an MP4 with H.264 and AAC lasting about three seconds. The other tests
 * talk to the site directly over HTTP with httplib to check the encrypted playlist's key change,
 * HEAD and Range answers, and 404s for unknown video paths. Each test starts a fresh 12-lesson
 * site in SetUp.
 */
#include "demo_media.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "course_site.h"
#include "curl_test_fetcher.h"
#include "download/lesson_downloader.h"
#include "temp_directory.h"
#include "test_media.h"

namespace ch {
namespace {

// Drops every progress report, since these tests only look at the LessonProgress that
// DownloadLesson returns.
class NoObserver : public DownloadObserver {
 public:
  void LessonChanged(const LessonProgress&) override {}
};

class DemoMediaTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(site_.Start(0)); }

  std::string Path(const std::string& address) const {
    return address.substr(std::string("http://127.0.0.1:" + std::to_string(site_.Port())).size());
  }

  DemoCourseSite site_{12};
};

TEST_F(DemoMediaTest, EveryKindOfLessonVideoDownloadsToAPlayableMp4) {
  struct Case {
    int lesson;
    DemoVideoKind kind;
  };
  // Lesson 11 is expected to share lesson 1's TS HLS kind, so the check reaches past the first
  // five lessons.
  const Case cases[] = {
      {1, DemoVideoKind::kTsHls},     {2, DemoVideoKind::kEncryptedHls},
      {3, DemoVideoKind::kPlainMp4},  {4, DemoVideoKind::kFmp4Hls},
      {5, DemoVideoKind::kMasterHls}, {11, DemoVideoKind::kTsHls},
  };
  TempDirectory folder;
  CurlTestFetcher fetcher;
  NoObserver observer;
  for (const Case& c : cases) {
    SCOPED_TRACE("lesson " + std::to_string(c.lesson));
    EXPECT_EQ(DemoCourseSite::VideoKindOf(c.lesson), c.kind);
    // Only the lesson number and video address are filled in; default settings and a fresh
    // DownloadCancel are used, so nothing stops the run early.
    const LessonProgress progress =
        DownloadLesson(LessonVideo{c.lesson, "", site_.VideoAddress(c.lesson), ""}, folder.Path(),
                       DownloadSettings{}, fetcher, observer, DownloadCancel());
    ASSERT_EQ(progress.state, LessonState::kDone) << progress.failure;
    const MediaReport report = ProbeMedia(progress.file);
    EXPECT_NE(report.formatName.find("mp4"), std::string::npos);
    EXPECT_EQ(report.codecs, (std::vector<std::string>{"h264", "aac"}));
    // The three-second clip may differ by up to 0.35 s after remuxing.
    EXPECT_NEAR(report.duration, 3, 0.35);
    EXPECT_TRUE(DecodesCleanly(progress.file));
  }
}

TEST_F(DemoMediaTest, ThePlainLessonServesTheMp4AsItIs) {
  TempDirectory folder;
  CurlTestFetcher fetcher;
  NoObserver observer;
  const LessonProgress progress =
      DownloadLesson(LessonVideo{3, "", site_.VideoAddress(3), ""}, folder.Path(),
                     DownloadSettings{}, fetcher, observer, DownloadCancel());
  ASSERT_EQ(progress.state, LessonState::kDone) << progress.failure;
  // The plain lesson's file keeps exactly the byte count of the served plain.mp4.
  EXPECT_EQ(std::filesystem::file_size(progress.file), DemoMediaFile("plain.mp4")->size());
}

TEST_F(DemoMediaTest, TheEncryptedLessonChangesKeysInTheMiddle) {
  httplib::Client client("127.0.0.1", site_.Port());
  const auto playlist = client.Get(Path(site_.VideoAddress(2)));
  ASSERT_TRUE(playlist);
  // The first key line carries an explicit IV. The second line ends right after its URI, so under
  // HLS rules its segments take their IV from the media sequence number.
  EXPECT_NE(playlist->body.find("#EXT-X-KEY:METHOD=AES-128,URI=\"key1.key\",IV=0x"),
            std::string::npos);
  EXPECT_NE(playlist->body.find("#EXT-X-KEY:METHOD=AES-128,URI=\"key2.key\"\n"), std::string::npos);
  const auto key = client.Get("/video/lesson2/key2.key");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->status, 200);
  // An AES-128 key is 16 bytes.
  EXPECT_EQ(key->body.size(), 16u);
}

TEST_F(DemoMediaTest, MediaAnswersHeadAndRangeRequests) {
  httplib::Client client("127.0.0.1", site_.Port());
  const std::string_view segment = *DemoMediaFile("clear/seg1.ts");
  const auto head = client.Head("/video/lesson1/seg1.ts");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(segment.size()));
  EXPECT_TRUE(head->body.empty());
  // The inclusive range 100-199 is 100 bytes, hence substr(100, 100). Lesson 6's seg1.ts is
  // expected to hold the same bytes as the clear seg1.ts used for lesson 1.
  const auto range = client.Get("/video/lesson6/seg1.ts", {{"Range", "bytes=100-199"}});
  ASSERT_TRUE(range);
  EXPECT_EQ(range->status, 206);
  EXPECT_EQ(range->body, segment.substr(100, 100));
}

TEST_F(DemoMediaTest, UnknownVideoPathsAreNotFound) {
  httplib::Client client("127.0.0.1", site_.Port());
  // The paths cover: a lesson above 12, lesson 0, a segment for the plain-MP4 lesson 3, an unknown
  // file name, a ".." step out of the lesson folder, and a lesson number too large for an int.
  for (const char* path : {"/video/lesson13/index.m3u8", "/video/lesson0/index.m3u8",
                           "/video/lesson3/seg0.ts", "/video/lesson1/nothing.ts",
                           "/video/lesson1/../plain.mp4", "/video/lesson99999999999/index.m3u8"}) {
    SCOPED_TRACE(path);
    const auto response = client.Get(path);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);
  }
}

}  // namespace
}  // namespace ch
