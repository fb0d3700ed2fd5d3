// fMP4 lessons through the program's own fetcher, checked frame for frame against the media they
// were made from: AES-128 under explicit IVs (the initialisation section's too) and under sequence
// numbers beyond 32 bits, and sub-ranges of one file whose offsets carry over. A playable result
// is not enough here: a wrong IV or a range one byte off spoils a few bytes of a segment, which a
// demuxer may pass over.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "download_fixture.h"
#include "media_site.h"
#include "run_command.h"
#include "temp_directory.h"
#include "test_media.h"

namespace ch {
namespace {

// Above 2^32: an IV made from a sequence number cut to 32 bits differs from the right one.
constexpr uint64_t kMediaSequence = 4294967301;
constexpr double kSeconds = 4;

// fMP4 media made once per test program (ffmpeg takes a moment): 4 s in 1 s segments, with the
// encrypted and the byte-range versions beside it.
class Fmp4Media {
 public:
  static const Fmp4Media& Get() {
    static const Fmp4Media media;
    return media;
  }
  const std::filesystem::path& Folder() const { return folder_.Path(); }
  const std::vector<std::string>& Ranges() const { return ranges_; }

 private:
  Fmp4Media() {
    TestMediaRecipe recipe;
    recipe.seconds = kSeconds;
    recipe.width = 160;
    recipe.height = 90;
    if (!MakeFmp4Hls(folder_.Path(), 1, recipe)) {
      ADD_FAILURE() << "ffmpeg could not make the test media";
    }
    EncryptFmp4Hls(folder_.Path(), kMediaSequence);
    ranges_ = WriteByteRangeHls(folder_.Path());
  }
  TempDirectory folder_;
  std::vector<std::string> ranges_;
};

// "size,md5" of each decoded frame of one stream of `file` ("0:v" or "0:a"), in order; the
// timestamps are left out, as the remux may move a whole timeline. Empty when ffmpeg fails.
std::vector<std::string> DecodedFrames(const std::filesystem::path& file,
                                       const std::string& stream) {
  const TempDirectory scratch;
  const std::filesystem::path frames = scratch.Path() / "frames.md5";
  if (RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", stream, "-f",
                  "framemd5", frames.string()},
                 scratch.File("ffmpeg.log")) != 0) {
    return {};
  }
  std::ifstream lines(frames);
  std::vector<std::string> found;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line.front() == '#') {
      continue;
    }
    // stream, dts, pts, duration, size, md5
    std::istringstream fields(line);
    std::string field[6];
    for (std::string& value : field) {
      std::getline(fields >> std::ws, value, ',');
    }
    found.push_back(field[4] + "," + field[5]);
  }
  return found;
}

class Fmp4FrameExactTest : public HttpDownloadTest {
 protected:
  Fmp4FrameExactTest() {
    for (const auto& entry : std::filesystem::directory_iterator(Fmp4Media::Get().Folder())) {
      site_.Put("/fmp4/" + entry.path().filename().string(), ReadText(entry.path()));
    }
  }

  // The lesson's MP4 decodes to the same pictures and sound as `source`, frame for frame.
  void ExpectSameFrames(const LessonProgress& progress, const std::string& source) {
    ASSERT_NO_FATAL_FAILURE(ExpectPlayableMp4(progress, kSeconds));
    for (const char* stream : {"0:v", "0:a"}) {
      SCOPED_TRACE(stream);
      const std::vector<std::string> expected =
          DecodedFrames(Fmp4Media::Get().Folder() / source, stream);
      ASSERT_GE(expected.size(), 30u);
      EXPECT_EQ(DecodedFrames(progress.file, stream), expected);
    }
  }
};

// The initialisation section and the first segment under a 32-digit IV, two segments under
// their sequence numbers (2^32 + 6 and + 7), the last under a 6-digit IV: each is decrypted with
// its own IV, or the fragment header in its first block comes out wrong.
TEST_F(Fmp4FrameExactTest, EachPieceIsDecryptedUnderItsOwnIv) {
  ExpectSameFrames(Download(Lesson("/fmp4/enc.m3u8")), "enc-source.mp4");
  for (const char* key : {"/fmp4/k1.key", "/fmp4/k2.key", "/fmp4/k3.key"}) {
    EXPECT_EQ(site_.Count(key), 1) << key;
  }
}

// The initialisation section and the segments as sub-ranges of one file: each is asked for by
// exactly its bytes, the offsets that the playlist leaves out carried over from the segment before.
TEST_F(Fmp4FrameExactTest, SubRangesOfOneFileAreFetchedByExactlyTheirBytes) {
  ExpectSameFrames(Download(Lesson("/fmp4/ranges.m3u8")), "all.mp4");
  std::vector<std::string> ranges;
  for (const SiteRequest& request : site_.RequestsFor("/fmp4/all.mp4")) {
    ranges.push_back(request.range);
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::string> expected = Fmp4Media::Get().Ranges();
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ranges, expected);
}

}  // namespace
}  // namespace ch
