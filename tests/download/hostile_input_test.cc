// The downloader through the program's own fetcher against hostile input: a playlist of a
// million segments, addresses of other schemes, master playlists that loop or nest too deep,
// keys of the wrong length, titles that try to leave the folder or are too long for a file name,
// and folders that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>

#include "download_fixture.h"
#include "media_site.h"
#include "test_media.h"
#include "text/gbk_codec.h"

namespace ch {
namespace {

using std::chrono::duration;
using std::chrono::steady_clock;

class HostileInputTest : public HttpDownloadTest {
 protected:
  // The requests for anything but playlists.
  std::vector<std::string> MediaRequests() const {
    std::vector<std::string> media;
    for (const SiteRequest& request : site_.Requests()) {
      if (!request.path.ends_with(".m3u8")) {
        media.push_back(request.path);
      }
    }
    return media;
  }
};

// "VmRSS" or "VmHWM" of this process in KB.
uint64_t MemoryKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      return std::stoull(line.substr(field.size() + 1));
    }
  }
  return 0;
}

constexpr size_t kMillion = 1000000;

// A million segments: the playlist is read, the staging folder opened and every missing segment
// planned, and the download is cancelled once a few segments have come. What it costs is the
// playlist in memory and a few hundred bytes per segment, not a file or a journal line per
// segment.
TEST_F(HostileInputTest, AMillionSegmentsAreReadAndPlannedInBoundedMemory) {
  std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
  playlist.reserve(kMillion * 24);
  for (size_t i = 0; i < kMillion; ++i) {
    playlist += "#EXTINF:1,\nseg" + std::to_string(i % 3) + ".ts\n";
  }
  playlist += "#EXT-X-ENDLIST\n";
  const size_t playlistBytes = playlist.size();
  site_.Put("/ts/million.m3u8", std::move(playlist));
  observer_.OnLessonChange([this](const LessonProgress& progress) {
    if (progress.bytesExpected) {  // estimated once a segment is done
      cancel_.Cancel();
    }
  });
  const uint64_t rssBefore = MemoryKb("VmRSS");
  const steady_clock::time_point start = steady_clock::now();
  const LessonProgress progress = Download(Lesson("/ts/million.m3u8"));
  const double seconds = duration<double>(steady_clock::now() - start).count();
  const uint64_t grownKb = MemoryKb("VmHWM") - std::min(rssBefore, MemoryKb("VmHWM"));
  std::cout << "a million segments: " << seconds << " s, peak memory grown by " << grownKb / 1024
            << " MB for a playlist of " << playlistBytes / (1 << 20) << " MB\n";

  EXPECT_EQ(progress.state, LessonState::kCancelled) << progress.failure;
  const std::vector<size_t> staged = JournalledSegments(StagingFolder(folder_.Path()));
  EXPECT_GE(staged.size(), 1u);
  // Cancelled at the first report after a segment is done, which is never far behind.
  EXPECT_LT(MediaRequests().size(), 100u);
  // The journal, a file per staged segment, and the temporary files of transfers cut short.
  size_t temporary = 0;
  for (const std::string& name : FolderEntries(StagingFolder(folder_.Path()))) {
    temporary += name.ends_with(".tmp") ? 1 : 0;
  }
  EXPECT_LE(temporary, static_cast<size_t>(settings_.parallelTransfers));
  EXPECT_EQ(FolderEntries(StagingFolder(folder_.Path())).size(), 1 + staged.size() + temporary);
  EXPECT_LT(std::filesystem::file_size(StagingFolder(folder_.Path()) / "journal"), 4096u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Sanitizers pad every allocation; the bound holds for the program as it ships.
  EXPECT_LT(grownKb * 1024, 400 * kMillion) << "bytes per segment: " << grownKb * 1024 / kMillion;
#endif
}

// Only http and https: an address of another scheme anywhere in a playlist refuses the lesson
// before anything is fetched or written.
TEST_F(HostileInputTest, AddressesOfOtherSchemesAreRefusedBeforeAnythingIsFetched) {
  struct Case {
    const char* name;
    std::string playlist;
    std::string address;  // the refused one
  };
  const std::string head = "#EXTM3U\n#EXTINF:1,\nts/seg0.ts\n";
  const std::string end = "#EXT-X-ENDLIST\n";
  const Case cases[] = {
      {"a file segment", head + "#EXTINF:1,\nfile:///etc/passwd\n" + end, "file:///etc/passwd"},
      {"an ftp segment", head + "#EXTINF:1,\nftp://127.0.0.1/seg1.ts\n" + end,
       "ftp://127.0.0.1/seg1.ts"},
      {"an ftp key",
       head + "#EXT-X-KEY:METHOD=AES-128,URI=\"ftp://127.0.0.1/k.key\"\n#EXTINF:1,\nts/enc1.ts\n" +
           end,
       "ftp://127.0.0.1/k.key"},
      {"a file key",
       "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///tmp/k.key\"\n#EXTINF:1,\nts/enc0.ts\n" +
           end,
       "file:///tmp/k.key"},
      {"a file initialisation section",
       "#EXTM3U\n#EXT-X-MAP:URI=\"file:///etc/passwd\"\n#EXTINF:1,\nts/seg0.ts\n" + end,
       "file:///etc/passwd"},
      {"an ftp variant", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nftp://127.0.0.1/v.m3u8\n",
       "ftp://127.0.0.1/v.m3u8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site_.Put("/hostile.m3u8", c.playlist);
    const LessonProgress progress = Download(Lesson("/hostile.m3u8"));
    EXPECT_EQ(progress.state, LessonState::kFailed);
    EXPECT_NE(progress.failure.find(c.address + " in " + site_.Url("/hostile.m3u8") +
                                    " is no http or https address"),
              std::string::npos)
        << progress.failure;
    EXPECT_EQ(MediaRequests(), std::vector<std::string>{});
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{});
  }
  // The lesson's own address too.
  const LessonVideo ftpLesson{1, "x", "ftp://127.0.0.1/lesson.m3u8", kLessonPage};
  const LessonProgress refused = Download(ftpLesson);
  EXPECT_EQ(refused.state, LessonState::kFailed);
  EXPECT_EQ(refused.failure.rfind("cannot fetch ftp://127.0.0.1/lesson.m3u8: address refused", 0),
            0u)
      << refused.failure;
  EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{});
}

// A live stream has no end to download, and other encryption than AES-128 cannot be undone: the
// lesson is refused with the reason, before anything is fetched or written.
TEST_F(HostileInputTest, LiveStreamsAndOtherEncryptionAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string playlist;
    std::string reason;
  };
  const std::string segments = "#EXTINF:1,\nts/seg0.ts\n#EXTINF:1,\nts/seg1.ts\n";
  const Case cases[] = {
      {"a live stream", "#EXTM3U\n" + segments,
       "a live stream (the playlist has no EXT-X-ENDLIST): it has no end to download"},
      {"SAMPLE-AES",
       "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n" + segments + "#EXT-X-ENDLIST\n",
       "line 2: encryption method SAMPLE-AES is not supported (only AES-128 and NONE are)"},
      {"SAMPLE-AES-CTR after clear segments",
       "#EXTM3U\n" + segments +
           "#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"k\"\n#EXTINF:1,\nts/seg2.ts\n" +
           "#EXT-X-ENDLIST\n",
       "line 6: encryption method SAMPLE-AES-CTR is not supported"},
      {"a key format of a DRM system",
       "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"com.example.drm\"\n" + segments +
           "#EXT-X-ENDLIST\n",
       "line 2: key format com.example.drm is not supported (only identity is)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site_.Put("/refused.m3u8", c.playlist);
    const LessonProgress progress = Download(Lesson("/refused.m3u8"));
    EXPECT_EQ(progress.state, LessonState::kFailed);
    EXPECT_NE(progress.failure.find("the playlist at " + site_.Url("/refused.m3u8") +
                                    " is refused: " + c.reason),
              std::string::npos)
        << progress.failure;
    EXPECT_EQ(MediaRequests(), std::vector<std::string>{});
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{});
  }
}

TEST_F(HostileInputTest, MasterPlaylistsThatLoopOrNestTooDeepAreRefused) {
  const std::string level = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n";
  site_.Put("/self.m3u8", level + "self.m3u8\n");
  site_.Put("/a.m3u8", level + "b.m3u8\n");
  site_.Put("/b.m3u8", level + "/a.m3u8\n");
  site_.Put("/c.m3u8", level + "to-c.m3u8\n");
  site_.Script("/to-c.m3u8", Answer::Redirect(site_.Url("/c.m3u8")), ScriptedSite::kAlways);
  for (int depth = 1; depth <= 4; ++depth) {
    site_.Put(
        "/deep" + std::to_string(depth) + ".m3u8",
        level + (depth == 4 ? "ts/index.m3u8" : "deep" + std::to_string(depth + 1) + ".m3u8"));
  }
  struct Case {
    const char* lesson;
    std::string reason;
  };
  const Case cases[] = {
      {"/self.m3u8", "the master playlist at " + site_.Url("/self.m3u8") + " leads back to " +
                         site_.Url("/self.m3u8")},
      {"/a.m3u8",
       "the master playlist at " + site_.Url("/b.m3u8") + " leads back to " + site_.Url("/a.m3u8")},
      {"/c.m3u8",
       "the master playlist at " + site_.Url("/c.m3u8") + " leads back to " + site_.Url("/c.m3u8")},
      {"/deep1.m3u8",
       "more than 3 levels of master playlists, the last at " + site_.Url("/deep4.m3u8")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lesson);
    const LessonProgress progress = Download(Lesson(c.lesson));
    EXPECT_EQ(progress.state, LessonState::kFailed);
    EXPECT_EQ(progress.failure, c.reason);
    EXPECT_EQ(MediaRequests(), std::vector<std::string>{});
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{});
  }
  EXPECT_EQ(site_.Count("/ts/index.m3u8"), 0);
  // Three levels are still followed.
  ExpectPlayableMp4(Download(Lesson("/deep2.m3u8")), 3);
}

TEST_F(HostileInputTest, AKeyOfAnotherLengthThanSixteenBytesFailsTheLesson) {
  struct Case {
    size_t bytes;
    std::string reason;
  };
  const Case cases[] = {
      {0, " is 0 bytes, not 16"},           {15, " is 15 bytes, not 16"},
      {17, " is 17 bytes, not 16"},         {32, " is 32 bytes, not 16"},
      {5000, " is larger than 1024 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string key = "/bad" + std::to_string(c.bytes) + ".key";
    site_.Put(key, std::string(c.bytes, 'k'));
    site_.Put("/badkey.m3u8", "#EXTM3U\n#EXTINF:1,\nts/seg0.ts\n#EXT-X-KEY:METHOD=AES-128,URI=\"" +
                                  key.substr(1) + "\"\n#EXTINF:1,\nts/enc1.ts\n#EXT-X-ENDLIST\n");
    const LessonProgress progress = Download(Lesson("/badkey.m3u8"));
    EXPECT_EQ(progress.state, LessonState::kFailed);
    EXPECT_NE(progress.failure.find(site_.Url(key) + c.reason), std::string::npos)
        << progress.failure;
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "第1课 序曲.mp4"));
    EXPECT_EQ(site_.Count("/ts/enc1.ts"), 0);
  }
}

bool IsUtf8(const std::string& text) {
  return GbkToUtf8(Utf8ToGbk(text)) == text;
}

// Whatever the title, the file lands in the chosen folder under one name of at most 255 bytes,
// cut at a character boundary, and nothing is written anywhere else.
TEST_F(HostileInputTest, TitlesNeverLeaveTheFolderNorPassTheNameLimit) {
  std::string longTitle = "ab";  // 300 bytes in GBK: 2 + 149 characters of 2 bytes
  for (int i = 0; i < 149; ++i) {
    longTitle += "课";
  }
  ASSERT_EQ(Utf8ToGbk(longTitle).size(), 300u);
  struct Case {
    const char* name;
    std::string utf8Title;
    std::string fileName;  // "": the long title's name, checked by its properties
  };
  const Case cases[] = {
      {"parent folders", "../../x", "第1课 _.._x.mp4"},
      {"an absolute path", "/etc/passwd", "第1课 _etc_passwd.mp4"},
      {"dots alone", "..", "第1课.mp4"},
      {"control characters",
       "a\nb\x01"
       "c\x7f",
       "第1课 a_b_c_.mp4"},
      {"300 bytes of GBK", longTitle, ""},
  };
  const std::filesystem::path outer = folder_.Path() / "a" / "b";
  const std::filesystem::path folder = outer / "lessons";
  std::filesystem::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LessonProgress progress = Download(Lesson("/ts/index.m3u8", 1, c.utf8Title), folder);
    ExpectPlayableMp4(progress, 3, folder);
    const std::string name = progress.file.filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(IsUtf8(name));
    if (!c.fileName.empty()) {
      EXPECT_EQ(name, c.fileName);
    } else {
      const std::string head = "第1课 ";
      ASSERT_TRUE(name.starts_with(head) && name.ends_with(".mp4")) << name;
      const std::string kept = name.substr(head.size(), name.size() - head.size() - 4);
      EXPECT_TRUE(longTitle.starts_with(kept));
      // Cut by less than one character more than the limit asks.
      EXPECT_GT(name.size(), 255u - 3u);
    }
    // Nothing beside the folder, nothing above it.
    EXPECT_EQ(FolderEntries(folder_.Path(), true),
              (std::vector<std::string>{"a", "a/b", "a/b/lessons", "a/b/lessons/" + name}));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
  }
}

// Limits the size of any file this process writes, which root cannot get past either: a write
// beyond it fails with EFBIG ("File too large") instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

// A folder that cannot be written ends the lesson with the path and the system's reason.
TEST_F(HostileInputTest, AWriteErrorNamesThePathAndTheReason) {
  const std::filesystem::path folder = folder_.Path() / "lessons";
  std::filesystem::create_directory(folder);
  const std::filesystem::path regularFile = folder_.Path() / "a-file";
  WriteText(regularFile, "x");
  uintmax_t largestSegment = 0;
  for (int i = 0; i < 3; ++i) {
    largestSegment = std::max(
        largestSegment,
        std::filesystem::file_size(SharedTestMedia() / "ts" / ("seg" + std::to_string(i) + ".ts")));
  }
  struct Case {
    const char* name;
    const char* lesson;
    std::filesystem::path folder;
    rlim_t fileSizeLimit;  // 0: none
    std::string start;     // of the failure
    std::string end;
  };
  const std::string notFolder = ": Not a directory";
  const std::string tooLarge = ": File too large";
  const Case cases[] = {
      {"the folder is a file", "/ts/index.m3u8", regularFile, 0,
       "cannot open the folder " + regularFile.string(), notFolder},
      {"the folder lies in a file", "/plain.mp4", regularFile / "lessons", 0,
       "cannot open the folder " + (regularFile / "lessons").string(), notFolder},
      {"a segment does not fit", "/ts/index.m3u8", folder, 4096,
       "cannot write " + (StagingFolder(folder) / "segment-").string(), ".tmp" + tooLarge},
      {"the video does not fit", "/ts/index.m3u8", folder, largestSegment + 1,
       "cannot write " + (folder / ".第1课 序曲.mp4.tmp").string(), tooLarge},
      {"a plain file does not fit", "/plain.mp4", folder, 4096,
       "cannot write " + (folder / "第1课 序曲.mp4.part").string(), tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LessonProgress progress;
    if (c.fileSizeLimit > 0) {
      const FileSizeLimit limit(c.fileSizeLimit);
      progress = Download(Lesson(c.lesson), c.folder);
    } else {
      progress = Download(Lesson(c.lesson), c.folder);
    }
    EXPECT_EQ(progress.state, LessonState::kFailed);
    EXPECT_TRUE(progress.failure.starts_with(c.start) && progress.failure.ends_with(c.end))
        << progress.failure;
    EXPECT_FALSE(std::filesystem::exists(folder / "第1课 序曲.mp4"));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
  }
  if (geteuid() != 0) {  // root writes into a folder without write permission all the same
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const LessonProgress progress = Download(Lesson("/plain.mp4"), folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(progress.failure, "cannot write " + (folder / ".第1课 序曲.mp4.staging").string() +
                                    ": Permission denied");
  }
}

// A segment whose server never ends it is cut at 16 times the middle size of the segments so
// far, and one that drips a byte now and then is given up, instead of either running forever.
TEST_F(HostileInputTest, SegmentsThatNeverEndAreGivenUp) {
  settings_.parallelTransfers = 1;
  settings_.retry.retries = 0;
  fetcherSettings_.stallSeconds = 1;
  const uint64_t seg0 = std::filesystem::file_size(SharedTestMedia() / "ts" / "seg0.ts");
  const uint64_t seg1 = std::filesystem::file_size(SharedTestMedia() / "ts" / "seg1.ts");
  struct Case {
    const char* name;
    Answer answer;
    std::string reason;
  };
  const Case cases[] = {
      {"sent without end", Answer::Endless(),
       site_.Url("/ts/seg2.ts") + " is larger than " + std::to_string(16 * std::min(seg0, seg1)) +
           " bytes for one segment (16 times the usual one, or 2 GiB)"},
      {"dripped", Answer::Drip(200),
       "cannot fetch " + site_.Url("/ts/seg2.ts") +
           ": timed out: slower than 1024 bytes a second for 1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site_.Script("/ts/seg2.ts", c.answer);
    const LessonProgress progress = Download(Lesson("/ts/index.m3u8"));
    EXPECT_EQ(progress.state, LessonState::kFailed);
    EXPECT_EQ(progress.failure, c.reason);
    EXPECT_EQ(JournalledSegments(StagingFolder(folder_.Path())), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(FolderEntries(StagingFolder(folder_.Path())),
              (std::vector<std::string>{"journal", "segment-0", "segment-1"}));
  }
}

// A playlist is read only up to 32 MiB, and a media playlist only up to a million segments.
TEST_F(HostileInputTest, PlaylistsPastTheirBoundsAreRefused) {
  std::string large = "#EXTM3U\n";
  large.resize(33u << 20, '#');
  site_.Put("/large.m3u8", large);
  const LessonProgress progress = Download(Lesson("/large.m3u8"));
  EXPECT_EQ(progress.state, LessonState::kFailed);
  EXPECT_EQ(progress.failure,
            "the playlist at " + site_.Url("/large.m3u8") + " is larger than 33554432 bytes");
  EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{});
}

// The keys of a lesson are fetched as its segments are, several at a time: two keys that each
// take a second come in about one.
TEST_F(HostileInputTest, KeysAreFetchedSeveralAtATime) {
  site_.Delay("/ts/k", 1000);
  ExpectPlayableMp4(Download(Lesson("/ts/enc.m3u8")), 3);
  const std::vector<SiteRequest> first = site_.RequestsFor("/ts/k1.key");
  const std::vector<SiteRequest> second = site_.RequestsFor("/ts/k2.key");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  // Fetched one after the other, the second request would come a whole second after the first.
  EXPECT_LT(std::chrono::abs(second[0].at - first[0].at), std::chrono::milliseconds(900));
}

// However slow the disk, the pieces waiting for their sync hold no file open: a lesson of many
// segments fetched many at a time needs few descriptors.
TEST_F(HostileInputTest, WaitingPiecesHoldNoFileOpen) {
  std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
  for (int i = 0; i < 1500; ++i) {
    playlist += "#EXTINF:1,\nseg" + std::to_string(i % 3) + ".ts\n";
  }
  site_.Put("/ts/many.m3u8", playlist + "#EXT-X-ENDLIST\n");
  settings_.parallelTransfers = 64;
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  size_t open = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++open;
  }
  rlimit tight = saved;
  // Each transfer's socket, the loopback site's end of it and the piece's file, and a few for
  // the staging, the remux and the check: no room for a backlog of open pieces.
  tight.rlim_cur = open + 3 * settings_.parallelTransfers + 24;
  setrlimit(RLIMIT_NOFILE, &tight);
  const LessonProgress progress = Download(Lesson("/ts/many.m3u8"));
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(progress.state, LessonState::kDone) << progress.failure;
}

}  // namespace
}  // namespace ch
