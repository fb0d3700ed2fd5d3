/*
 * Exercises SegmentStaging on a real folder through its public calls: each piece is written to a
 * temporary file, closed and committed, and a staging reopened with the same identity must report
 * as finished only pieces whose journal line is whole and valid and whose file has the journalled
 * size. Other tests forge what a kill, junk lines, a changed playlist or planted links leave in
 * the folder, and check waiting for a piece across threads and the reason a failed commit gives.
 */
#include "segment_staging.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "temp_directory.h"

namespace ch {
namespace {

// A piece is named by kind and index; a segment and an init piece with the same index are
// different pieces with files of their own.
const Piece kSegment0{Piece::Kind::kSegment, 0};
const Piece kSegment1{Piece::Kind::kSegment, 1};
const Piece kSegment2{Piece::Kind::kSegment, 2};
const Piece kInit0{Piece::Kind::kInit, 0};

class SegmentStagingTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(folder_);
    Result<Folder> opened = Folder::Open(folder_);
    ASSERT_TRUE(opened.Ok()) << opened.Reason();
    files_ = std::move(opened.Value());
  }
  std::unique_ptr<SegmentStaging> Open(const StagingIdentity& identity) {
    // Opened with 3 and 1, under which segment 7 and a journalled segment 99 count as no piece.
    Result<std::unique_ptr<SegmentStaging>> staging = SegmentStaging::Open(files_, identity, 3, 1);
    EXPECT_TRUE(staging.Ok()) << staging.Reason();
    return staging.Ok() ? std::move(staging.Value()) : nullptr;
  }
  // Writes a piece the way the downloader does, up to and including the journal line.
  void Finish(SegmentStaging& staging, const Piece& piece, const std::string& bytes) {
    // Order matters: the temporary file is written and closed before Commit renames it and
    // journals its size.
    Result<FileWriter> file = staging.CreateTemporary(piece);
    ASSERT_TRUE(file.Ok()) << file.Reason();
    ASSERT_TRUE(file.Value().Write(bytes).Ok());
    ASSERT_TRUE(file.Value().Close().Ok());
    ASSERT_TRUE(staging.Commit(piece, bytes.size()).Ok());
  }
  void AppendToJournal(const std::string& text) {
    // Raw text with no newline added, so a test can forge a torn last line.
    std::ofstream(folder_ / "journal", std::ios::binary | std::ios::app) << text;
  }

  TempDirectory parent_;
  std::filesystem::path folder_ = parent_.Path() / ".第1课 x.mp4.staging";
  Folder files_;
  StagingIdentity identity_{"http://site/v/index.m3u8", "digest-a"};
};

TEST_F(SegmentStagingTest, FinishedPiecesSurviveAReopen) {
  {
    std::unique_ptr<SegmentStaging> staging = Open(identity_);
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(staging->FinishedSize(kSegment0), std::nullopt);
    Finish(*staging, kSegment0, "aaaa");
    Finish(*staging, kInit0, "init");
    Finish(*staging, kSegment2, "cc");
    EXPECT_EQ(staging->FinishedSize(kSegment0), 4u);
  }
  std::unique_ptr<SegmentStaging> staging = Open(identity_);
  ASSERT_NE(staging, nullptr);
  EXPECT_EQ(staging->FinishedSize(kSegment0), 4u);
  EXPECT_EQ(staging->FinishedSize(kSegment1), std::nullopt);
  EXPECT_EQ(staging->FinishedSize(kSegment2), 2u);
  EXPECT_EQ(staging->FinishedSize(kInit0), 4u);
}

// What a kill in the middle leaves: a half-written temporary file, a journal line whose piece
// never got renamed, a piece whose file is shorter than journalled and a torn last line.
TEST_F(SegmentStagingTest, AKillInTheMiddleCountsOnlyRealFinishedPieces) {
  {
    std::unique_ptr<SegmentStaging> staging = Open(identity_);
    ASSERT_NE(staging, nullptr);
    Finish(*staging, kSegment0, "aaaa");
    Finish(*staging, kInit0, "init");
  }
  // A temporary file that was never committed must not count.
  std::ofstream(folder_ / "segment-1.tmp", std::ios::binary) << "half";
  // Truncated to 2 bytes, below the 4 the journal holds for it.
  std::ofstream(folder_ / "init-0", std::ios::binary | std::ios::trunc) << "in";
  // Segment 1 is journalled at 8 bytes but only its .tmp exists; the segment 2 line lacks its
  // newline.
  AppendToJournal("segment 1 8\nsegment 2 2");
  std::ofstream(folder_ / "segment-2", std::ios::binary) << "cc";
  {
    std::unique_ptr<SegmentStaging> staging = Open(identity_);
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(staging->FinishedSize(kSegment0), 4u);
    EXPECT_EQ(staging->FinishedSize(kSegment1), std::nullopt) << "journalled, never renamed";
    EXPECT_EQ(staging->FinishedSize(kSegment2), std::nullopt) << "torn journal line";
    EXPECT_EQ(staging->FinishedSize(kInit0), std::nullopt) << "shorter than journalled";
    // The torn tail is gone: a piece finished now is read back after the next reopen.
    Finish(*staging, kSegment1, "bbbbbb");
  }
  std::unique_ptr<SegmentStaging> staging = Open(identity_);
  ASSERT_NE(staging, nullptr);
  EXPECT_EQ(staging->FinishedSize(kSegment0), 4u);
  EXPECT_EQ(staging->FinishedSize(kSegment1), 6u);
  // Segment 2's file still has the journalled size, but its line never became whole.
  EXPECT_EQ(staging->FinishedSize(kSegment2), std::nullopt);
}

TEST_F(SegmentStagingTest, JunkLinesAreIgnored) {
  {
    std::unique_ptr<SegmentStaging> staging = Open(identity_);
    ASSERT_NE(staging, nullptr);
    Finish(*staging, kSegment0, "aaaa");
  }
  std::ofstream(folder_ / "segment-1", std::ios::binary) << "bb";
  std::ofstream(folder_ / "segment-2", std::ios::binary) << "cc";
  // In turn: an extra field, an unknown kind, an index outside the staging, a non-numeric index
  // and an empty line. The files for segments 1 and 2 exist with matching sizes, so only the lines
  // decide.
  AppendToJournal("segment 1 2 extra\nchunk 2 2\nsegment 99 2\nsegment x 2\n\n");
  std::unique_ptr<SegmentStaging> staging = Open(identity_);
  ASSERT_NE(staging, nullptr);
  EXPECT_EQ(staging->FinishedSize(kSegment0), 4u);
  EXPECT_EQ(staging->FinishedSize(kSegment1), std::nullopt);
  EXPECT_EQ(staging->FinishedSize(kSegment2), std::nullopt);
}

TEST_F(SegmentStagingTest, ADifferentPlaylistStartsOver) {
  const StagingIdentity others[] = {
      {"http://site/v/other.m3u8", "digest-a"},
      {"http://site/v/index.m3u8", "digest-b"},
  };
  // Each identity differs from identity_ in one field only: the playlist address or the segment
  // list digest.
  for (const StagingIdentity& other : others) {
    SCOPED_TRACE(other.playlistAddress + " " + other.segmentListDigest);
    {
      // Reopening with identity_ first puts segment 0 back under identity_, whatever the previous
      // iteration left.
      std::unique_ptr<SegmentStaging> staging = Open(identity_);
      ASSERT_NE(staging, nullptr);
      Finish(*staging, kSegment0, "aaaa");
    }
    std::unique_ptr<SegmentStaging> staging = Open(other);
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(staging->FinishedSize(kSegment0), std::nullopt);
    // Starting over removes the old piece's file, not only its journal entry.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "segment-0"));
  }
}

// The remux waits for each piece while the transfers stage them: a commit on another thread wakes
// it, an abandon wakes it with nothing, and a piece that is finished stays finished.
TEST_F(SegmentStagingTest, AWaiterGetsACommittedPieceAndNothingOnceAbandoned) {
  std::unique_ptr<SegmentStaging> staging = Open(identity_);
  ASSERT_NE(staging, nullptr);
  std::optional<uint64_t> committed;
  // Starts as 99 so a nullopt can only come from the call.
  std::optional<uint64_t> abandoned = 99;
  std::thread waiter([&] {
    // Either blocks until segment 1 is committed on the main thread or, if that already happened,
    // returns at once; both give 3.
    committed = staging->AwaitFinished(kSegment1);
    abandoned = staging->AwaitFinished(kSegment2);
  });
  Finish(*staging, kSegment0, "a");
  Finish(*staging, kSegment1, "bbb");
  // Abandon wakes the wait for segment 2, which is never committed.
  staging->Abandon();
  waiter.join();
  EXPECT_EQ(committed, 3u);
  EXPECT_EQ(abandoned, std::nullopt);
  // After Abandon a finished piece still reports its size, and a piece outside the staging returns
  // at once instead of blocking.
  EXPECT_EQ(staging->AwaitFinished(kSegment0), 1u);
  EXPECT_EQ(staging->AwaitFinished({Piece::Kind::kSegment, 7}), std::nullopt);  // no such piece
}

// Links planted in a kept staging folder, at the names of a temporary piece or of the fresh
// journal, are replaced rather than written through.
TEST_F(SegmentStagingTest, LinksPlantedInTheFolderAreNotWrittenThrough) {
  {
    std::unique_ptr<SegmentStaging> staging = Open(identity_);
    ASSERT_NE(staging, nullptr);
    Finish(*staging, kSegment0, "aaaa");
  }
  const std::filesystem::path target = parent_.Path() / "precious";
  // Must still read "keep" at the end, showing nothing was written through the links.
  std::ofstream(target) << "keep";
  std::filesystem::create_symlink(target, folder_ / "journal.tmp");
  std::filesystem::create_symlink(target, folder_ / "segment-1.tmp");
  // A dangling link: writing through it would create "dangling" in the parent folder.
  std::filesystem::create_symlink(parent_.Path() / "dangling", folder_ / "segment-2.tmp");
  std::unique_ptr<SegmentStaging> staging = Open(identity_);
  ASSERT_NE(staging, nullptr);
  EXPECT_EQ(staging->FinishedSize(kSegment0), 4u);
  Finish(*staging, kSegment1, "bbbbbb");
  Finish(*staging, kSegment2, "cc");
  std::ifstream kept(target);
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "keep");
  EXPECT_FALSE(std::filesystem::exists(parent_.Path() / "dangling"));
  EXPECT_EQ(staging->FinishedSize(kSegment1), 6u);
  EXPECT_EQ(std::filesystem::file_size(folder_ / "segment-2"), 2u);
}

TEST_F(SegmentStagingTest, AFailedCommitNamesThePathAndJournalsNothing) {
  std::unique_ptr<SegmentStaging> staging = Open(identity_);
  ASSERT_NE(staging, nullptr);
  // No temporary file was created, so the rename inside Commit fails.
  const Status committed = staging->Commit(kSegment0, 4);
  ASSERT_FALSE(committed.Ok());
  // The reason names both paths and ends with the system's text for the missing file.
  EXPECT_EQ(committed.Reason(), "cannot rename " + (folder_ / "segment-0.tmp").string() + " to " +
                                    (folder_ / "segment-0").string() +
                                    ": No such file or directory");
  EXPECT_EQ(staging->FinishedSize(kSegment0), std::nullopt);
}

}  // namespace
}  // namespace ch
