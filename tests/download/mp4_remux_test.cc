#include "mp4_remux.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "download/hls_playlist.h"
#include "media_check.h"
#include "staged_parts.h"
#include "temp_directory.h"
#include "test_media.h"

namespace ch {
namespace {

using MediaPart = std::vector<std::filesystem::path>;

// Files that are all on disk already, by path; a missing file reads as empty.
class FilesOnDisk : public PartFiles {
 public:
  explicit FilesOnDisk(std::vector<MediaPart> parts) : parts_(std::move(parts)) {}

  size_t PartCount() const override { return parts_.size(); }
  size_t FileCount(size_t part) const override { return parts_[part].size(); }
  Result<FileDescriptor> OpenFile(size_t part, size_t file) const override {
    const std::filesystem::path& path = parts_[part][file];
    FileDescriptor descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.IsOpen()) {
      return ReadFailure(path);
    }
    return descriptor;
  }
  std::optional<int64_t> AwaitSize(size_t part, size_t file) override {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(parts_[part][file], error);
    return error ? 0 : static_cast<int64_t>(size);
  }
  bool Complete(size_t) const override { return true; }

 private:
  std::vector<MediaPart> parts_;
};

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
  Result<FileDescriptor> OpenFile(size_t part, size_t file) const override {
    return disk_.OpenFile(part, file);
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
  // Remuxes into out.mp4, which the remux writes through a file made in the test's folder.
  Status Remux(PartFiles& parts, MediaSource source = MediaSource::kFile) {
    Result<Folder> folder = Folder::Open(folder_.Path());
    EXPECT_TRUE(folder.Ok()) << folder.Reason();
    Result<FileWriter> output = folder.Value().CreateFile("out.mp4");
    EXPECT_TRUE(output.Ok()) << output.Reason();
    const Status remuxed = RemuxToMp4(parts, source, output.Value());
    return remuxed ? output.Value().Close() : remuxed;
  }
  Status Remux(std::vector<MediaPart> parts) {
    FilesOnDisk files(std::move(parts));
    return Remux(files);
  }
  ProbedContainer Probe(const std::filesystem::path& file,
                        MediaSource source = MediaSource::kFile) {
    FilesOnDisk files({{file}});
    return ProbeContainer(files, source);
  }

  TempDirectory folder_;
  std::filesystem::path output_ = folder_.Path() / "out.mp4";
};

TEST_F(Mp4RemuxTest, TsSegmentsBecomeOneMp4) {
  ASSERT_TRUE(MakeTsHls(folder_.Path() / "ts"));
  const MediaPart part = PartOf(folder_.Path() / "ts");
  ASSERT_GE(part.size(), 3u);
  const Status remuxed = Remux({part});
  ASSERT_TRUE(remuxed.Ok()) << remuxed.Reason();
  ExpectMp4(output_, 3);
}

TEST_F(Mp4RemuxTest, Fmp4SegmentsBecomeOneMp4) {
  ASSERT_TRUE(MakeFmp4Hls(folder_.Path() / "fmp4"));
  const MediaPart part = PartOf(folder_.Path() / "fmp4");
  ASSERT_GE(part.size(), 4u);
  EXPECT_EQ(part[0].filename(), "init.mp4");
  const Status remuxed = Remux({part});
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
  const Status remuxed = Remux({PartOf(folder_.Path() / "a"), PartOf(folder_.Path() / "b")});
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
    const Status remuxed = Remux(coming);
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
  std::thread remux([&] { remuxed = Remux(coming); });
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
  const Status remuxed = Remux({PartOf(folder_.Path() / "a"), {mpeg2}});
  ASSERT_FALSE(remuxed.Ok());
  EXPECT_EQ(remuxed.Reason(), "the video changes codec between parts of the video");
}

TEST_F(Mp4RemuxTest, UnreadableMediaIsRefused) {
  const std::filesystem::path junk = folder_.Path() / "junk.ts";
  std::ofstream(junk) << std::string(5000, 'j');
  const Status remuxed = Remux({{junk}});
  ASSERT_FALSE(remuxed.Ok());
  EXPECT_EQ(remuxed.Reason().rfind("the downloaded media", 0), 0u) << remuxed.Reason();
}

TEST_F(Mp4RemuxTest, AnotherContainerIsRemuxedByItsContent) {
  const std::filesystem::path mkv = folder_.Path() / "video.mkv";
  ASSERT_TRUE(MakeMediaFile(mkv));
  // The name says nothing: content decides.
  const std::filesystem::path unnamed = folder_.Path() / "video.m3u8";
  std::filesystem::rename(mkv, unnamed);
  const ProbedContainer probed = Probe(unnamed);
  EXPECT_TRUE(probed.readable);
  EXPECT_FALSE(probed.isMp4);
  EXPECT_EQ(probed.extension, "mkv");
  const Status remuxed = Remux({{unnamed}});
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
    const ProbedContainer probed = Probe(unnamed);
    EXPECT_EQ(probed.readable, c.readable);
    EXPECT_EQ(probed.isMp4, c.isMp4);
  }
  std::ofstream(folder_.Path() / "text") << "just some words, no video at all\n";
  EXPECT_FALSE(Probe(folder_.Path() / "text").readable);
}

// Only the containers the download expects are opened: a list that would have libavformat read
// other files (a concat list, a playlist naming local files) is no media, and a staged segment
// is only what HLS segments come in.
TEST_F(Mp4RemuxTest, OnlyTheExpectedContainersAreOpened) {
  const std::filesystem::path secret = folder_.Path() / "secret.ts";
  ASSERT_TRUE(MakeMediaFile(secret));
  const std::filesystem::path flv = folder_.Path() / "a.flv";
  ASSERT_TRUE(MakeMediaFile(flv));
  std::ofstream(folder_.Path() / "list.ffconcat")
      << "ffconcat version 1.0\nfile '" << secret.string() << "'\n";
  std::ofstream(folder_.Path() / "list.m3u8")
      << "#EXTM3U\n#EXTINF:3,\nfile://" << secret.string() << "\n#EXT-X-ENDLIST\n";
  struct Case {
    const char* name;
    std::filesystem::path file;
    MediaSource source;
    bool readable;
  };
  const Case cases[] = {
      {"a concat list", folder_.Path() / "list.ffconcat", MediaSource::kFile, false},
      {"a playlist of local files", folder_.Path() / "list.m3u8", MediaSource::kFile, false},
      {"FLV as a plain file", flv, MediaSource::kFile, true},
      {"FLV as a segment", flv, MediaSource::kSegment, false},
      {"MPEG-TS as a segment", secret, MediaSource::kSegment, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Probe(c.file, c.source).readable, c.readable);
    FilesOnDisk files({{c.file}});
    EXPECT_EQ(Remux(files, c.source).Ok(), c.readable);
  }
}

// A cancel stops the remux of files that are all there, as it stops one that waits for a file:
// a plain file's, and an HLS lesson's staged pieces.
TEST_F(Mp4RemuxTest, ACancelStopsTheRemuxOfFilesThatAreAllThere) {
  ASSERT_TRUE(MakeTsHls(folder_.Path() / "ts"));
  Result<Folder> ts = Folder::Open(folder_.Path() / "ts");
  ASSERT_TRUE(ts.Ok());
  std::vector<std::string> names;
  for (const std::filesystem::path& file : PartOf(folder_.Path() / "ts")) {
    names.push_back(file.filename().string());
  }
  // The same segments staged, as a lesson whose every piece came leaves them.
  std::filesystem::create_directory(folder_.Path() / "staging");
  Result<Folder> stagingFolder = Folder::Open(folder_.Path() / "staging");
  ASSERT_TRUE(stagingFolder.Ok());
  Result<std::unique_ptr<SegmentStaging>> staging =
      SegmentStaging::Open(stagingFolder.Value(), {"http://site/index.m3u8", "d"}, names.size(), 0);
  ASSERT_TRUE(staging.Ok()) << staging.Reason();
  MediaPlaylist playlist;
  for (size_t i = 0; i < names.size(); ++i) {
    MediaSegment& segment = playlist.segments.emplace_back();
    segment.uri = names[i];
    segment.duration = 1;
    std::filesystem::copy_file(
        folder_.Path() / "ts" / names[i],
        folder_.Path() / "staging" / SegmentStaging::TemporaryName({Piece::Kind::kSegment, i}));
    ASSERT_TRUE(staging.Value()
                    ->Commit({Piece::Kind::kSegment, i},
                             std::filesystem::file_size(folder_.Path() / "ts" / names[i]))
                    .Ok());
  }
  DownloadCancel cancel;
  FolderFiles plain(ts.Value(), {names}, &cancel);
  StagedParts staged(playlist, *staging.Value(), cancel);
  for (PartFiles* files : std::initializer_list<PartFiles*>{&plain, &staged}) {
    SCOPED_TRACE(files == &plain ? "a plain file" : "staged pieces");
    ASSERT_TRUE(Remux(*files).Ok());
  }
  cancel.Cancel();
  for (PartFiles* files : std::initializer_list<PartFiles*>{&plain, &staged}) {
    SCOPED_TRACE(files == &plain ? "a plain file" : "staged pieces");
    const Status remuxed = Remux(*files);
    EXPECT_TRUE(remuxed.Is(FailureCode::kCancelled)) << remuxed.Reason();
  }
}

}  // namespace
}  // namespace ch
