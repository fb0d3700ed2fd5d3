#include "mp4_remux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "download/hls_playlist.h"
#include "temp_directory.h"
#include "test_media.h"

namespace ch {
namespace {

// The files of an HLS folder that ffmpeg wrote, in playlist order, the init section first.
MediaPart PartOf(const std::filesystem::path& folder) {
  std::ifstream file(folder / "index.m3u8");
  std::ostringstream text;
  text << file.rdbuf();
  Result<Playlist> parsed = ParsePlaylist(text.str());
  EXPECT_TRUE(parsed.Ok()) << parsed.Reason();
  MediaPart part;
  if (!parsed.Ok()) {
    return part;
  }
  const MediaPlaylist& media = std::get<MediaPlaylist>(parsed.Value());
  if (!media.initSections.empty()) {
    part.push_back(folder / media.initSections[0].uri);
  }
  for (const MediaSegment& segment : media.segments) {
    part.push_back(folder / segment.uri);
  }
  return part;
}

void ExpectMp4(const std::filesystem::path& file, double seconds) {
  const MediaReport report = ProbeMedia(file);
  ASSERT_TRUE(report.readable);
  EXPECT_NE(report.formatName.find("mp4"), std::string::npos) << report.formatName;
  EXPECT_EQ(report.codecs, (std::vector<std::string>{"h264", "aac"}));
  EXPECT_NEAR(report.duration, seconds, 0.35);
  EXPECT_TRUE(DecodesCleanly(file));
}

// Files that are still coming, as a download's staged segments are: each is handed over only when
// the reading asks for it, so the reading can neither look ahead nor learn the total size. One
// file may never come; the reading then waits until it is stopped.
class ComingFiles : public PartFiles {
 public:
  using FileAt = std::pair<size_t, size_t>;  // part, file
  explicit ComingFiles(std::vector<MediaPart> parts, FileAt neverComes = {SIZE_MAX, 0})
      : disk_(std::move(parts)), neverComes_(neverComes) {}

  size_t PartCount() const override { return disk_.PartCount(); }
  size_t FileCount(size_t part) const override { return disk_.FileCount(part); }
  std::filesystem::path FilePath(size_t part, size_t file) const override {
    return disk_.FilePath(part, file);
  }
  std::optional<int64_t> AwaitSize(size_t part, size_t file) override {
    std::unique_lock lock(mutex_);
    asked_.emplace_back(part, file);
    if (FileAt(part, file) != neverComes_) {
      return disk_.AwaitSize(part, file);
    }
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return stopped_; });
    return std::nullopt;
  }
  bool Complete(size_t) const override { return false; }
  bool Stopped() const override {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

  // Stops the reading once it waits for the file that never comes; false when it never did.
  bool StopWhenWaiting() {
    std::unique_lock lock(mutex_);
    const bool waited =
        changed_.wait_for(lock, std::chrono::minutes(1), [this] { return waiting_; });
    stopped_ = true;
    changed_.notify_all();
    return waited;
  }
  std::vector<FileAt> Asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  std::vector<FileAt> EveryFile() const {
    std::vector<FileAt> every;
    for (size_t part = 0; part < PartCount(); ++part) {
      for (size_t file = 0; file < FileCount(part); ++file) {
        every.emplace_back(part, file);
      }
    }
    return every;
  }

 private:
  FilesOnDisk disk_;
  FileAt neverComes_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FileAt> asked_;
  bool waiting_ = false;
  bool stopped_ = false;
};

class Mp4RemuxTest : public testing::Test {
 protected:
  TempDirectory folder_;
  std::filesystem::path output_ = folder_.Path() / "out.mp4";
};

TEST_F(Mp4RemuxTest, TsSegmentsBecomeOneMp4) {
  ASSERT_TRUE(MakeTsHls(folder_.Path() / "ts"));
  const MediaPart part = PartOf(folder_.Path() / "ts");
  ASSERT_GE(part.size(), 3u);
  const Status remuxed = RemuxToMp4({part}, output_);
  ASSERT_TRUE(remuxed.Ok()) << remuxed.Reason();
  ExpectMp4(output_, 3);
}

TEST_F(Mp4RemuxTest, Fmp4SegmentsBecomeOneMp4) {
  ASSERT_TRUE(MakeFmp4Hls(folder_.Path() / "fmp4"));
  const MediaPart part = PartOf(folder_.Path() / "fmp4");
  ASSERT_GE(part.size(), 4u);
  EXPECT_EQ(part[0].filename(), "init.mp4");
  const Status remuxed = RemuxToMp4({part}, output_);
  ASSERT_TRUE(remuxed.Ok()) << remuxed.Reason();
  ExpectMp4(output_, 3);
}

// Two recordings whose timestamps both start near zero: joined as two parts they play one after
// the other, 2 + 2 seconds, rather than on top of each other.
TEST_F(Mp4RemuxTest, PartsAfterADiscontinuityFollowOnTheTimeline) {
  TestMediaRecipe first;
  first.seconds = 2;
  TestMediaRecipe second = first;
  second.toneHertz = 880;
  ASSERT_TRUE(MakeTsHls(folder_.Path() / "a", 1, first));
  ASSERT_TRUE(MakeTsHls(folder_.Path() / "b", 1, second));
  const Status remuxed =
      RemuxToMp4({PartOf(folder_.Path() / "a"), PartOf(folder_.Path() / "b")}, output_);
  ASSERT_TRUE(remuxed.Ok()) << remuxed.Reason();
  ExpectMp4(output_, 4);
}

// Read as a download hands its segments over, the parts give the same MP4 as from files on disk,
// each file asked for once and in order: MPEG-TS, fMP4 (whose reader must do without seeking to
// the end), and two timelines.
TEST_F(Mp4RemuxTest, FilesStillComingAreReadInOrderIntoTheSameMp4) {
  TestMediaRecipe twoSeconds;
  twoSeconds.seconds = 2;
  ASSERT_TRUE(MakeTsHls(folder_.Path() / "ts"));
  ASSERT_TRUE(MakeFmp4Hls(folder_.Path() / "fmp4"));
  ASSERT_TRUE(MakeTsHls(folder_.Path() / "a", 1, twoSeconds));
  ASSERT_TRUE(MakeTsHls(folder_.Path() / "b", 1, twoSeconds));
  struct Case {
    const char* name;
    std::vector<MediaPart> parts;
    double seconds;
  };
  const Case cases[] = {
      {"MPEG-TS", {PartOf(folder_.Path() / "ts")}, 3},
      {"fMP4", {PartOf(folder_.Path() / "fmp4")}, 3},
      {"two timelines", {PartOf(folder_.Path() / "a"), PartOf(folder_.Path() / "b")}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComingFiles coming(c.parts);
    const Status remuxed = RemuxToMp4(coming, output_);
    ASSERT_TRUE(remuxed.Ok()) << remuxed.Reason();
    ExpectMp4(output_, c.seconds);
    EXPECT_EQ(coming.Asked(), coming.EveryFile());
  }
}

// A cancelled download stops the remux that waits for its next segment.
TEST_F(Mp4RemuxTest, AStopEndsTheWaitForAFileThatWillNotCome) {
  ASSERT_TRUE(MakeTsHls(folder_.Path() / "ts"));
  const MediaPart part = PartOf(folder_.Path() / "ts");
  ASSERT_GE(part.size(), 3u);
  ComingFiles coming({part}, {0, part.size() - 1});
  Status remuxed = Done{};
  std::thread remux([&] { remuxed = RemuxToMp4(coming, output_); });
  EXPECT_TRUE(coming.StopWhenWaiting());
  remux.join();
  EXPECT_FALSE(remuxed.Ok());
}

TEST_F(Mp4RemuxTest, APartWithAnotherVideoCodecIsRefused) {
  ASSERT_TRUE(MakeTsHls(folder_.Path() / "a"));
  TestMediaRecipe mpeg2Recipe;
  mpeg2Recipe.videoEncoder = "mpeg2video";
  const std::filesystem::path mpeg2 = folder_.Path() / "mpeg2.ts";
  ASSERT_TRUE(MakeMediaFile(mpeg2, mpeg2Recipe));
  const Status remuxed = RemuxToMp4({PartOf(folder_.Path() / "a"), {mpeg2}}, output_);
  ASSERT_FALSE(remuxed.Ok());
  EXPECT_EQ(remuxed.Reason(), "the video changes codec between parts of the video");
}

TEST_F(Mp4RemuxTest, UnreadableMediaIsRefused) {
  const std::filesystem::path junk = folder_.Path() / "junk.ts";
  std::ofstream(junk) << std::string(5000, 'j');
  const Status remuxed = RemuxToMp4({{junk}}, output_);
  ASSERT_FALSE(remuxed.Ok());
  EXPECT_EQ(remuxed.Reason().rfind("the downloaded media", 0), 0u) << remuxed.Reason();
}

TEST_F(Mp4RemuxTest, AnotherContainerIsRemuxedByItsContent) {
  const std::filesystem::path mkv = folder_.Path() / "video.mkv";
  ASSERT_TRUE(MakeMediaFile(mkv));
  // The name says nothing: content decides.
  const std::filesystem::path unnamed = folder_.Path() / "video.m3u8";
  std::filesystem::rename(mkv, unnamed);
  const ProbedContainer probed = ProbeContainer(unnamed);
  EXPECT_TRUE(probed.readable);
  EXPECT_FALSE(probed.isMp4);
  EXPECT_EQ(probed.extension, "mkv");
  const Status remuxed = RemuxToMp4({{unnamed}}, output_);
  ASSERT_TRUE(remuxed.Ok()) << remuxed.Reason();
  ExpectMp4(output_, 3);
}

TEST_F(Mp4RemuxTest, ProbingContainers) {
  struct Case {
    const char* file;
    bool readable;
    bool isMp4;
  };
  const Case cases[] = {
      {"a.mp4", true, true},
      {"a.mov", true, false},
      {"a.mkv", true, false},
      {"a.ts", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path made = folder_.Path() / c.file;
    ASSERT_TRUE(MakeMediaFile(made));
    const std::filesystem::path unnamed = folder_.Path() / "probe-me";
    std::filesystem::rename(made, unnamed);
    const ProbedContainer probed = ProbeContainer(unnamed);
    EXPECT_EQ(probed.readable, c.readable);
    EXPECT_EQ(probed.isMp4, c.isMp4);
  }
  std::ofstream(folder_.Path() / "text") << "just some words, no video at all\n";
  EXPECT_FALSE(ProbeContainer(folder_.Path() / "text").readable);
}

}  // namespace
}  // namespace ch
