/*
 * Tests DownloadLesson and DownloadLessons against a local MediaSite that serves media made once
 * by SharedMedia, so no test waits for ffmpeg again. Each fixture test gets a fresh output folder,
 * a CurlTestFetcher, a RecordingObserver, a DownloadCancel and default DownloadSettings, and then
 * judges the result three ways: the returned LessonProgress, the files left in the folder (probed
 * and decoded for videos), and the requests the site logged. Several tests write extra playlists
 * into the shared media root, so those files stay there for every later test in the same process.
 */
#include "download/lesson_downloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

#include "curl_test_fetcher.h"
#include "download_fixture.h"
#include "lesson_file_identity.h"
#include "media_site.h"
#include "temp_directory.h"
#include "test_media.h"
#include "text/gbk_codec.h"

namespace ch {
namespace {

// Keeps every lesson and batch report behind one mutex, and hands out copies so a test can read a
// snapshot while a download is still reporting.
class RecordingObserver : public DownloadObserver {
 public:
  void LessonChanged(const LessonProgress& progress) override {
    std::lock_guard lock(mutex_);
    lessons_.push_back(progress);
    // The hook runs while the mutex is held, and std::mutex is not recursive, so a hook must not
    // call Lessons() or Batches().
    if (onChange_) {
      onChange_(progress);
    }
  }
  void BatchChanged(const BatchProgress& progress) override {
    std::lock_guard lock(mutex_);
    batches_.push_back(progress);
  }
  std::vector<LessonProgress> Lessons() const {
    std::lock_guard lock(mutex_);
    return lessons_;
  }
  std::vector<BatchProgress> Batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
  }
  // Optional hook run with each lesson report; when it is empty, nothing extra happens.
  std::function<void(const LessonProgress&)> onChange_;

 private:
  mutable std::mutex mutex_;
  std::vector<LessonProgress> lessons_;
  std::vector<BatchProgress> batches_;
};

// Media made once for every test of the program: ffmpeg takes a moment.
class SharedMedia {
 public:
  // A function-local static is built on the first call, with thread-safe initialisation, and lives
  // until the program exits, so the temporary folder and its media outlive every test.
  static const std::filesystem::path& Root() {
    static SharedMedia media;
    return media.folder_.Path();
  }

 private:
  // Only the four main recipes are checked; a failure becomes a non-fatal failure in whichever
  // test first calls Root().
  SharedMedia() {
    const std::filesystem::path root = folder_.Path();
    if (!MakeTsHls(root / "ts") || !MakeFmp4Hls(root / "fmp4") ||
        !MakeMediaFile(root / "plain.mp4") || !MakeMediaFile(root / "plain.mkv")) {
      ADD_FAILURE() << "ffmpeg could not make the test media";
    }
    TestMediaRecipe small;
    small.width = 160;
    small.height = 90;
    // The 160x90 variant is the one the master-playlist test must pass over in favour of the
    // larger ts one.
    MakeTsHls(root / "small", 1, small);
    // Runs after the ts folder exists; the encrypted-segments test then fetches ts/enc.m3u8 and
    // the keys k1.key and k2.key from that folder.
    EncryptHls(root / "ts");
  }
  TempDirectory folder_;
};

// Members are built in declaration order, so SharedMedia::Root() has made the media before site_
// starts serving it.
class LessonDownloaderTest : public testing::Test {
 protected:
  // With the defaults, lesson number 1 and the title 序曲, the expected file is 第1课 序曲.mp4 in
  // folder_.
  LessonProgress Download(const std::string& path, int number = 1,
                          const std::string& utf8Title = "序曲") {
    return DownloadLesson(Lesson(path, number, utf8Title), folder_.Path(), settings_, fetcher_,
                          observer_, cancel_);
  }
  LessonVideo Lesson(const std::string& path, int number = 1,
                     const std::string& utf8Title = "序曲") const {
    // The title is handed over in GBK, the way a course page gives it; the downloader must still
    // produce a UTF-8 file name.
    return LessonVideo{number, Utf8ToGbk(utf8Title), site_.Url(path), ""};
  }
  // A failed ASSERT here returns only from this helper and not from the test, so the checks after
  // a failed state are simply skipped. The duration may differ by up to 0.35 s.
  void ExpectDoneMp4(const LessonProgress& progress, const std::string& name, double seconds) {
    // The failure text is printed on a mismatch so a broken download says why.
    ASSERT_EQ(progress.state, LessonState::kDone) << progress.failure;
    EXPECT_EQ(progress.file, folder_.Path() / name);
    const MediaReport report = ProbeMedia(progress.file);
    EXPECT_EQ(report.majorBrand, "isom");
    EXPECT_EQ(report.codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_NEAR(report.duration, seconds, 0.35);
    EXPECT_TRUE(DecodesCleanly(progress.file));
    // Nothing left beside the video but the video.
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{name});
  }

  TempDirectory folder_;
  // The root is shared across tests, so files a test writes there are served to later tests as
  // well.
  MediaSite site_{SharedMedia::Root()};
  CurlTestFetcher fetcher_;
  RecordingObserver observer_;
  DownloadCancel cancel_;
  DownloadSettings settings_;
};

// The first report must be kDownloading and the last kDone, with bytesExpected equal to bytesDone
// once the lesson is complete.
TEST_F(LessonDownloaderTest, TsHlsBecomesOneMp4) {
  const LessonProgress progress = Download("/ts/index.m3u8");
  ExpectDoneMp4(progress, "第1课 序曲.mp4", 3);
  EXPECT_EQ(SourceNoteOf(progress.file), site_.Url("/ts/index.m3u8"));
  const std::vector<LessonProgress> reports = observer_.Lessons();
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front().state, LessonState::kDownloading);
  EXPECT_EQ(reports.back().state, LessonState::kDone);
  EXPECT_GT(reports.back().bytesDone, 10000u);
  EXPECT_EQ(reports.back().bytesExpected, reports.back().bytesDone);
}

// Segment addresses are read against where the playlist really was, after redirections.
TEST_F(LessonDownloaderTest, ARedirectedPlaylistResolvesAgainstItsFinalAddress) {
  // Segment names in ts/index.m3u8 are relative, so they must resolve under /ts/ and never under
  // /moved/.
  site_.Redirect("/moved/lesson.m3u8", site_.Url("/ts/index.m3u8"));
  ExpectDoneMp4(Download("/moved/lesson.m3u8"), "第1课 序曲.mp4", 3);
  EXPECT_EQ(site_.Requests("/moved/seg"), 0);
  EXPECT_GE(site_.Requests("/ts/seg0.ts"), 1);
}

TEST_F(LessonDownloaderTest, Fmp4HlsBecomesOneMp4) {
  ExpectDoneMp4(Download("/fmp4/index.m3u8"), "第1课 序曲.mp4", 3);
  // The init section is shared by all fMP4 segments and must be fetched exactly once.
  EXPECT_EQ(site_.Requests("/fmp4/init.mp4"), 1);
}

TEST_F(LessonDownloaderTest, EncryptedSegmentsWithAKeyChange) {
  ExpectDoneMp4(Download("/ts/enc.m3u8"), "第1课 序曲.mp4", 3);
  EXPECT_EQ(site_.Requests("/ts/k1.key"), 1);
  EXPECT_EQ(site_.Requests("/ts/k2.key"), 1);
}

// Uses media of its own so the playlist has at least eight .ts segments, enough to keep three
// transfers busy.
TEST_F(LessonDownloaderTest, SegmentsAreFetchedSeveralAtATime) {
  settings_.parallelTransfers = 3;
  TestMediaRecipe longer;
  longer.seconds = 8;
  TempDirectory media;
  ASSERT_TRUE(MakeTsHls(media.Path(), 0.5, longer));
  MediaSite site(media.Path());
  const LessonProgress progress =
      DownloadLesson(LessonVideo{2, "x", site.Url("/index.m3u8"), ""}, folder_.Path(), settings_,
                     fetcher_, observer_, cancel_);
  ExpectDoneMp4(progress, "第2课 x.mp4", 8);
  // MostAtOnce is the fetcher's peak of concurrent transfers, which must never exceed the setting.
  EXPECT_LE(fetcher_.MostAtOnce(), 3);
  EXPECT_GE(site.Requests(".ts"), 8);
}

// Both variants have the same bandwidth, so only resolution can pick 320x180; top.m3u8 adds a
// second master level above it.
TEST_F(LessonDownloaderTest, MasterPlaylistsLeadToTheBestVariant) {
  WriteText(SharedMedia::Root() / "master.m3u8",
            "#EXTM3U\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=100000,RESOLUTION=160x90\nsmall/index.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=100000,RESOLUTION=320x180\nts/index.m3u8\n");
  WriteText(SharedMedia::Root() / "top.m3u8",
            "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nmaster.m3u8\n");
  ExpectDoneMp4(Download("/top.m3u8"), "第1课 序曲.mp4", 3);
  EXPECT_EQ(site_.Requests("/small/"), 0);
  EXPECT_GE(site_.Requests("/ts/seg"), 3);
}

// Each playlist must be refused with a reason. loop-a and loop-b point at each other; deep1
// through deep4 are four master levels, one too many, while deep2 starts three levels down and is
// still followed. live lacks EXT-X-ENDLIST, badkey's key address is a playlist, file-segment uses
// a file: address, and the last two cases meet a 404.
TEST_F(LessonDownloaderTest, RefusedLessonsSayWhy) {
  const std::filesystem::path root = SharedMedia::Root();
  const std::string level = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n";
  WriteText(root / "loop-a.m3u8", level + "loop-b.m3u8\n");
  WriteText(root / "loop-b.m3u8", level + "loop-a.m3u8\n");
  WriteText(root / "deep1.m3u8", level + "deep2.m3u8\n");
  WriteText(root / "deep2.m3u8", level + "deep3.m3u8\n");
  WriteText(root / "deep3.m3u8", level + "deep4.m3u8\n");
  WriteText(root / "deep4.m3u8", level + "ts/index.m3u8\n");
  WriteText(root / "live.m3u8", "#EXTM3U\n#EXTINF:1,\nts/seg0.ts\n");
  WriteText(root / "badkey.m3u8",
            "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"ts/index.m3u8\"\n#EXTINF:1,\nts/enc0.ts\n"
            "#EXT-X-ENDLIST\n");
  WriteText(root / "file-segment.m3u8",
            "#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n");
  WriteText(root / "sample-aes.m3u8",
            "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n#EXTINF:1,\nts/seg0.ts\n"
            "#EXT-X-ENDLIST\n");
  WriteText(root / "missing-segment.m3u8",
            "#EXTM3U\n#EXTINF:1,\nts/seg0.ts\n#EXTINF:1,\nts/nothing.ts\n#EXT-X-ENDLIST\n");
  struct Case {
    const char* path;
    std::string reason;
  };
  // Reasons are matched as substrings, so the badkey case fixes only the start of its message.
  const Case cases[] = {
      {"/loop-a.m3u8", "the master playlist at " + site_.Url("/loop-b.m3u8") + " leads back to " +
                           site_.Url("/loop-a.m3u8")},
      {"/deep1.m3u8",
       "more than 3 levels of master playlists, the last at " + site_.Url("/deep4.m3u8")},
      {"/live.m3u8", "the playlist at " + site_.Url("/live.m3u8") +
                         " is refused: a live stream (the playlist has no EXT-X-ENDLIST): it has "
                         "no end to download"},
      {"/badkey.m3u8", "the key at " + site_.Url("/ts/index.m3u8") + " is "},
      {"/file-segment.m3u8", "the address file:///etc/passwd in " +
                                 site_.Url("/file-segment.m3u8") + " is no http or https address"},
      {"/sample-aes.m3u8", "encryption method SAMPLE-AES is not supported"},
      {"/missing-segment.m3u8", "HTTP 404 for " + site_.Url("/ts/nothing.ts")},
      {"/no-such-lesson.m3u8", "HTTP 404 for " + site_.Url("/no-such-lesson.m3u8")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const LessonProgress progress = Download(c.path);
    ASSERT_EQ(progress.state, LessonState::kFailed);
    EXPECT_NE(progress.failure.find(c.reason), std::string::npos) << progress.failure;
    // A refused lesson must leave no video behind.
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "第1课 序曲.mp4"));
  }
  // Three levels of masters are still followed.
  EXPECT_EQ(Download("/deep2.m3u8", 5).state, LessonState::kDone);
}

// With no retries, the single 503 on seg2 fails the lesson at once and keeps the staging folder
// and its journal.
TEST_F(LessonDownloaderTest, ARerunFetchesOnlyTheMissingSegments) {
  settings_.retry.retries = 0;
  site_.Fail("/ts/seg2.ts", 503);
  const LessonProgress failed = Download("/ts/index.m3u8");
  ASSERT_EQ(failed.state, LessonState::kFailed);
  EXPECT_EQ(failed.failure, "HTTP 503 for " + site_.Url("/ts/seg2.ts"));
  EXPECT_TRUE(std::filesystem::exists(folder_.Path() / ".第1课 序曲.mp4.staging" / "journal"));
  // Tells whether seg0 was staged before the failure. If it was fetched once (1), the rerun must
  // fetch it 0 times; if it was never reached (0), the rerun fetches it once.
  const int firstFetches = site_.Requests("/ts/seg0.ts");

  // Status 0 lets seg2 through again, which the rerun's success needs.
  site_.Fail("/ts/seg2.ts", 0);
  // Clearing the log makes the counts that follow belong to the rerun alone.
  site_.ClearLog();
  ExpectDoneMp4(Download("/ts/index.m3u8"), "第1课 序曲.mp4", 3);
  EXPECT_EQ(site_.Requests("/ts/seg2.ts"), 1);
  EXPECT_EQ(site_.Requests("/ts/seg0.ts"), firstFetches == 1 ? 0 : 1)
      << "a segment staged by the first run is fetched again";
}

// Cancels as a transfer starts, once a number of them have started and the staging journal lists
// a segment, as a person pressing the button would.
class CancellingFetcher : public CurlTestFetcher {
 public:
  // left_ counts down the transfers still to start before cancelling.
  CancellingFetcher(int transfers, DownloadCancel cancel, std::filesystem::path staging)
      : left_(transfers), cancel_(std::move(cancel)), staging_(std::move(staging)) {}
  // The transfer that cancels still goes on to fetch, so the downloader has to notice the cancel
  // by itself.
  FetchResult Fetch(const FetchOrder& order, ByteSink& sink) override {
    // The decrement is atomic, so exactly one call reaches zero even with parallel transfers;
    // later calls go below zero and do not cancel again.
    if (--left_ == 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      // Waits, for at most 30 s, until the journal lists a segment, so the cancel comes with
      // something already staged.
      while (JournalledSegments(staging_).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      cancel_.Cancel();
    }
    return CurlTestFetcher::Fetch(order, sink);
  }

 private:
  std::atomic<int> left_;
  DownloadCancel cancel_;
  std::filesystem::path staging_;
};

// With one transfer at a time the calls come in order (the playlist, seg0, then seg1, whose start
// triggers the cancel). The journal must therefore list only segment 0, and seg2 is never asked
// for.
TEST_F(LessonDownloaderTest, ACancelKeepsTheStagingForALaterRun) {
  settings_.parallelTransfers = 1;
  // The playlist and one segment, then the cancel as the next segment starts.
  const std::filesystem::path staging = folder_.Path() / ".第1课 序曲.mp4.staging";
  CancellingFetcher fetcher(3, cancel_, staging);
  const LessonProgress cancelled = DownloadLesson(Lesson("/ts/index.m3u8"), folder_.Path(),
                                                  settings_, fetcher, observer_, cancel_);
  EXPECT_EQ(cancelled.state, LessonState::kCancelled);
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "第1课 序曲.mp4"));
  EXPECT_EQ(JournalledSegments(staging), std::vector<size_t>{0});
  EXPECT_TRUE(std::filesystem::exists(staging / "segment-0"));
  EXPECT_EQ(site_.Requests("/ts/seg2.ts"), 0);

  // The fetcher's copy cancelled the fixture's token, so copies share their state; a fresh token
  // replaces it before the rerun.
  cancel_ = DownloadCancel();
  site_.ClearLog();
  ExpectDoneMp4(Download("/ts/index.m3u8"), "第1课 序曲.mp4", 3);
  EXPECT_EQ(site_.Requests("/ts/seg0.ts"), 0);
}

// The second run finds the finished file and makes no request at all.
TEST_F(LessonDownloaderTest, ACompleteFileOfTheLessonIsAlreadyThere) {
  ASSERT_EQ(Download("/ts/index.m3u8").state, LessonState::kDone);
  site_.ClearLog();
  const LessonProgress again = Download("/ts/index.m3u8");
  EXPECT_EQ(again.state, LessonState::kAlreadyThere);
  EXPECT_EQ(again.file, folder_.Path() / "第1课 序曲.mp4");
  EXPECT_TRUE(site_.Log().empty());
  // Another lesson of the same name gets a name of its own.
  const LessonProgress other = Download("/fmp4/index.m3u8");
  ASSERT_EQ(other.state, LessonState::kDone) << other.failure;
  EXPECT_EQ(other.file, folder_.Path() / "第1课 序曲 (2).mp4");
}

// A lesson's file kept under another extension by an earlier run is there all the same: nothing
// is fetched, and nothing but the file is asked about.
TEST_F(LessonDownloaderTest, AFileOfTheLessonIsAlreadyThereUnderAnyExtension) {
  // The file is recognised by the source noted on it, whatever its extension.
  const std::filesystem::path kept = folder_.Path() / "第1课 序曲.flv";
  WriteText(kept, "an earlier run's video");
  ASSERT_TRUE(NoteSource(kept, site_.Url("/ts/index.m3u8")));
  const LessonProgress again = Download("/ts/index.m3u8");
  EXPECT_EQ(again.state, LessonState::kAlreadyThere) << again.failure;
  EXPECT_EQ(again.file, kept);
  EXPECT_TRUE(site_.Log().empty());
  EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"第1课 序曲.flv"});
}

// What a crash between publishing the video and cleaning up leaves (the staging folder, a .part
// of the lesson) goes with the next run, which finds the video there.
TEST_F(LessonDownloaderTest, LeftoversOfACrashAfterPublishingGoWithTheNextRun) {
  // Builds by hand what a crash after publishing leaves: a staging folder with a journal header
  // and a segment, and a .part noted with the same source. The rerun must fetch nothing and remove
  // both.
  ExpectDoneMp4(Download("/ts/index.m3u8"), "第1课 序曲.mp4", 3);
  const std::filesystem::path staging = folder_.Path() / ".第1课 序曲.mp4.staging";
  std::filesystem::create_directory(staging);
  WriteText(staging / "journal", "course-harvest staging 1\n");
  WriteText(staging / "segment-0", "staged");
  const std::filesystem::path part = folder_.Path() / "第1课 序曲.mp4.part";
  WriteText(part, "half");
  ASSERT_TRUE(NoteSource(part, site_.Url("/ts/index.m3u8")));
  site_.ClearLog();
  EXPECT_EQ(Download("/ts/index.m3u8").state, LessonState::kAlreadyThere);
  EXPECT_TRUE(site_.Log().empty());
  EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"第1课 序曲.mp4"});
}

// A folder whose path is so long that the video's path just fits the system's limit, and the
// .part's does not: every file is named relative to the open folder, so the lesson comes all the
// same (and nothing throws on the worker).
TEST_F(LessonDownloaderTest, AFolderAtThePathLimitTakesItsLessons) {
  const std::string video = "第1课 序曲.mp4";
  // One byte goes to the separator and one to the terminating NUL, and video.size() counts UTF-8
  // bytes. With PATH_MAX 4096 and an 18-byte name, folderLength is 4096 − 1 − 18 − 1 = 4076, so
  // the video's path just fits and the five extra bytes of .part do not.
  const size_t folderLength = PATH_MAX - 1 - video.size() - 1;
  std::filesystem::path deep = folder_.Path();
  while (deep.string().size() < folderLength) {
    // Subtracting the separator lets the last component land exactly on folderLength; 200-byte
    // pieces stay under the usual 255-byte name limit.
    const size_t left = folderLength - deep.string().size() - 1;
    deep /= std::string(std::min<size_t>(left, 200), 'd');
    std::filesystem::create_directory(deep);
  }
  ASSERT_EQ(deep.string().size(), folderLength);
  const LessonProgress progress =
      DownloadLesson(Lesson("/plain.mp4"), deep, settings_, fetcher_, observer_, cancel_);
  ASSERT_EQ(progress.state, LessonState::kDone) << progress.failure;
  EXPECT_EQ(progress.file, deep / video);
}

// A plain MP4 is kept byte for byte, and bytesExpected equals the final file size.
TEST_F(LessonDownloaderTest, APlainMp4IsKeptAsItIs) {
  const LessonProgress progress = Download("/plain.mp4");
  ASSERT_EQ(progress.state, LessonState::kDone) << progress.failure;
  EXPECT_EQ(progress.file, folder_.Path() / "第1课 序曲.mp4");
  EXPECT_EQ(ReadText(progress.file), ReadText(SharedMedia::Root() / "plain.mp4"));
  EXPECT_EQ(progress.bytesExpected, std::filesystem::file_size(progress.file));
}

// Half the file is staged as a .part noted with the same source. The only request must be a range
// starting at that half, and the .part is gone afterwards.
TEST_F(LessonDownloaderTest, APlainMediaFileResumesFromItsPart) {
  const std::string whole = ReadText(SharedMedia::Root() / "plain.mp4");
  const std::filesystem::path part = folder_.Path() / "第1课 序曲.mp4.part";
  WriteText(part, whole.substr(0, whole.size() / 2));
  ASSERT_TRUE(NoteSource(part, site_.Url("/plain.mp4")));
  const LessonProgress progress = Download("/plain.mp4");
  ASSERT_EQ(progress.state, LessonState::kDone) << progress.failure;
  EXPECT_EQ(ReadText(progress.file), whole);
  EXPECT_EQ(site_.Log(), std::vector<std::string>{
                             "GET /plain.mp4 bytes=" + std::to_string(whole.size() / 2) + "-"});
  EXPECT_FALSE(std::filesystem::exists(part));
}

// The .part's noted source differs from the lesson's, so its bytes are not resumed and the result
// is the whole file.
TEST_F(LessonDownloaderTest, AnotherLessonsPartIsNotResumed) {
  const std::filesystem::path part = folder_.Path() / "第1课 序曲.mp4.part";
  WriteText(part, "not this lesson's bytes");
  ASSERT_TRUE(NoteSource(part, "http://elsewhere/x.mp4"));
  const LessonProgress progress = Download("/plain.mp4");
  ASSERT_EQ(progress.state, LessonState::kDone) << progress.failure;
  EXPECT_EQ(ReadText(progress.file), ReadText(SharedMedia::Root() / "plain.mp4"));
}

// copy_file overwrites, so repeating the test in one process still works.
TEST_F(LessonDownloaderTest, OtherContainersAreRemuxedOrKept) {
  // Content decides: a Matroska file behind a playlist-looking address becomes an MP4.
  std::filesystem::copy_file(SharedMedia::Root() / "plain.mkv",
                             SharedMedia::Root() / "looks-like.m3u8",
                             std::filesystem::copy_options::overwrite_existing);
  ExpectDoneMp4(Download("/looks-like.m3u8"), "第1课 序曲.mp4", 3);

  // Bytes that no demuxer reads are no video: the lesson fails and leaves nothing.
  WriteText(SharedMedia::Root() / "notes.xyz", std::string(3000, 'n'));
  // Lesson number 2 keeps the refused file's name apart from the MP4 already made.
  const LessonProgress refused = Download("/notes.xyz", 2);
  ASSERT_EQ(refused.state, LessonState::kFailed);
  // 3000 bytes of 'n' match no container, so the failure describes them as text.
  EXPECT_EQ(refused.failure, site_.Url("/notes.xyz") + " gave no video but text of 3000 bytes");
  EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"第1课 序曲.mp4"});
}

// An address of over 5000 bytes; SourceNoteOf must still read it back, and the rerun must find the
// video already there.
TEST_F(LessonDownloaderTest, AnAddressTooLongForAnAttributeIsKeptBesideTheVideo) {
  // Longer than an ext4 extended attribute can hold: the source goes to a hidden companion file,
  // which follows the video and leaves nothing behind from the .part it was fetched into.
  const std::string path = "/plain.mkv?" + std::string(5000, 'q');
  ExpectDoneMp4(Download(path), "第1课 序曲.mp4", 3);
  EXPECT_EQ(SourceNoteOf(folder_.Path() / "第1课 序曲.mp4"), site_.Url(path));
  EXPECT_EQ(Download(path).state, LessonState::kAlreadyThere);
  EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"第1课 序曲.mp4"});
}

// A regular file stands in the folder's place, so opening it fails; the message carries the path
// and the system's error text.
TEST_F(LessonDownloaderTest, AFolderThatCannotBeWrittenNamesThePath) {
  WriteText(folder_.Path() / "file", "x");
  const LessonProgress progress = DownloadLesson(Lesson("/plain.mp4"), folder_.Path() / "file",
                                                 settings_, fetcher_, observer_, cancel_);
  ASSERT_EQ(progress.state, LessonState::kFailed);
  EXPECT_EQ(progress.failure,
            "cannot open the folder " + (folder_.Path() / "file").string() + ": Not a directory");
}

// Lesson 2 fails with a 404 while lessons 1 and 3 finish; finished counts all three. The first
// three reports are kWaiting, one per lesson in order, before any work starts.
TEST_F(LessonDownloaderTest, ABatchReportsEveryLessonAndTheWhole) {
  const std::vector<LessonVideo> lessons = {Lesson("/ts/index.m3u8", 1, "一"),
                                            Lesson("/missing.m3u8", 2, "二"),
                                            Lesson("/plain.mp4", 3, "三")};
  const BatchProgress batch =
      DownloadLessons(lessons, folder_.Path(), settings_, fetcher_, observer_, cancel_);
  EXPECT_EQ(batch.lessons, 3u);
  EXPECT_EQ(batch.finished, 3u);
  EXPECT_EQ(batch.failed, 1u);
  uint64_t doneBytes = 0;
  for (const LessonProgress& progress : observer_.Lessons()) {
    doneBytes += progress.state == LessonState::kDone ? progress.bytesDone : 0;
  }
  // The sum includes lesson 1's bytes, so it must exceed lesson 3's file alone.
  EXPECT_GT(doneBytes, std::filesystem::file_size(folder_.Path() / "第3课 三.mp4"));
  EXPECT_EQ(batch.bytesDone, doneBytes);
  const std::vector<LessonProgress> reports = observer_.Lessons();
  ASSERT_GE(reports.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reports[i].number, i + 1);
    EXPECT_EQ(reports[i].state, LessonState::kWaiting);
  }
  EXPECT_EQ(observer_.Batches().back().finished, 3u);
}

// Cancelled before the batch starts: exactly four reports (two kWaiting, then two kCancelled), and
// no request is made. Cancelled lessons still count as finished.
TEST_F(LessonDownloaderTest, AfterACancelTheRestOfTheBatchIsCancelled) {
  cancel_.Cancel();
  const std::vector<LessonVideo> lessons = {Lesson("/ts/index.m3u8", 1), Lesson("/plain.mp4", 2)};
  const BatchProgress batch =
      DownloadLessons(lessons, folder_.Path(), settings_, fetcher_, observer_, cancel_);
  EXPECT_EQ(batch.finished, 2u);
  EXPECT_TRUE(site_.Log().empty());
  const std::vector<LessonProgress> reports = observer_.Lessons();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[2].state, LessonState::kCancelled);
  EXPECT_EQ(reports[3].state, LessonState::kCancelled);
}

}  // namespace
}  // namespace ch
