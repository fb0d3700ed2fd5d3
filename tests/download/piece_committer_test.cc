// The committer that finishes the pieces transfers have written: a piece handed over holds no
// file open while it waits, a cancel drops what is not yet committed, and a segment that does not
// demux is refused before it is staged.
#include "piece_committer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "download_fixture.h"
#include "media_site.h"
#include "temp_directory.h"

namespace ch {
namespace {

constexpr size_t kPieces = 48;

size_t OpenDescriptors() {
  size_t open = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++open;
  }
  return open;
}

class PieceCommitterTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(root_.Path() / "staging");
    Result<Folder> files = Folder::Open(root_.Path() / "staging");
    ASSERT_TRUE(files.Ok());
    files_ = std::move(files.Value());
    Result<std::unique_ptr<SegmentStaging>> staging =
        SegmentStaging::Open(files_, {"http://site/index.m3u8", "digest"}, kPieces, 0);
    ASSERT_TRUE(staging.Ok()) << staging.Reason();
    staging_ = std::move(staging.Value());
  }
  // Segment `index`'s temporary file with `bytes` in it, still open, as its transfer leaves it.
  FileWriter Written(size_t index, const std::string& bytes) {
    Result<FileWriter> file = staging_->CreateTemporary({Piece::Kind::kSegment, index});
    EXPECT_TRUE(file.Ok()) << file.Reason();
    EXPECT_TRUE(file.Value().Write(bytes).Ok());
    return std::move(file.Value());
  }
  WrittenPiece Piece(size_t index, uint64_t size) const {
    return {index, {Piece::Kind::kSegment, index}, -1, size, size};
  }
  const std::string& Segment() const {
    static const std::string segment = ReadText(SharedTestMedia() / "ts" / "seg0.ts");
    return segment;
  }

  TempDirectory root_;
  Folder files_;
  std::unique_ptr<SegmentStaging> staging_;
  RecordingObserver observer_;
  ProgressTracker tracker_{1, observer_};
  DownloadCancel cancel_;
  PieceOutcomes outcomes_;
};

// However far the committer is behind, a piece that waits for it holds no descriptor.
TEST_F(PieceCommitterTest, AHandedOverPieceHoldsNoFileOpen) {
  std::vector<FileWriter> files;
  for (size_t i = 0; i < kPieces; ++i) {
    files.push_back(Written(i, Segment()));
  }
  const size_t before = OpenDescriptors();
  PieceCommitter committer(*staging_, tracker_, cancel_);
  for (size_t i = 0; i < kPieces; ++i) {
    committer.Add(std::move(files[i]), Piece(i, Segment().size()), outcomes_);
  }
  // Only what the committer itself has open at this moment, if anything.
  EXPECT_LE(OpenDescriptors() + kPieces, before + 4);
  committer.Drain();
  EXPECT_FALSE(outcomes_.Staying()) << outcomes_.Staying()->reason;
  EXPECT_EQ(JournalledSegments(files_.Path()).size(), kPieces);
}

// After a cancel nothing more is synced: what waits is dropped, to be fetched by a later run.
TEST_F(PieceCommitterTest, ACancelDropsWhatIsNotYetCommitted) {
  PieceCommitter committer(*staging_, tracker_, cancel_);
  cancel_.Cancel();
  for (size_t i = 0; i < 3; ++i) {
    committer.Add(Written(i, Segment()), Piece(i, Segment().size()), outcomes_);
  }
  committer.Drain();
  EXPECT_FALSE(outcomes_.Staying());
  EXPECT_EQ(JournalledSegments(files_.Path()), std::vector<size_t>{});
  EXPECT_EQ(FolderEntries(files_.Path()), std::vector<std::string>{"journal"});
}

// A segment must demux before it counts as staged: an error page never becomes a piece.
TEST_F(PieceCommitterTest, ASegmentThatDoesNotDemuxIsRefused) {
  PieceCommitter committer(*staging_, tracker_, cancel_);
  const std::string page = "<html><body>Not found</body></html>";
  committer.Add(Written(0, Segment()), Piece(0, Segment().size()), outcomes_);
  committer.Add(Written(1, page), Piece(1, page.size()), outcomes_);
  committer.Drain();
  ASSERT_TRUE(outcomes_.Staying());
  EXPECT_EQ(outcomes_.Staying()->code, FailureCode::kDataLoss);
  EXPECT_EQ(outcomes_.Staying()->reason.rfind("segment 1 is no media: ", 0), 0u)
      << outcomes_.Staying()->reason;
  EXPECT_EQ(JournalledSegments(files_.Path()), std::vector<size_t>{0});
  EXPECT_EQ(FolderEntries(files_.Path()), (std::vector<std::string>{"journal", "segment-0"}));
}

}  // namespace
}  // namespace ch
