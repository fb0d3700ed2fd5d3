// The staging folder of one HLS lesson: the finished pieces (segments and initialisation
// sections, already decrypted and checked to demux) and a journal of them, so that a rerun
// fetches none of them again. The folder is the lesson's own, held locked for the run.
//
// A piece is written under a temporary name, synced and renamed, and only then journalled (the
// journal line synced too). On reopening, a piece counts as finished only when the journal lists
// it on a complete line and its file is there with the journalled size; a torn last line, a
// half-written temporary file or a missing file count for nothing. The journal's head names what
// the folder belongs to (the media playlist's address and a digest of its segment list); a folder
// that belongs to something else is emptied and started over.
//
// Journal: "course-harvest staging 1", "playlist <address>", "digest <hex>", then one
// "segment <index> <bytes>" or "init <index> <bytes>" line per finished piece.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "download/result.h"
#include "file_writing.h"
#include "folder.h"

namespace ch {

struct StagingIdentity {
  std::string playlistAddress;
  std::string segmentListDigest;
};

struct Piece {
  enum class Kind { kSegment, kInit };
  Kind kind = Kind::kSegment;
  size_t index = 0;
};

struct FinishedPiece {
  Piece piece;
  uint64_t size = 0;
};

class SegmentStaging {
 public:
  // Opens the staging in `folder` (which must exist) for a playlist of `segmentCount` segments
  // and `initCount` initialisation sections.
  static Result<std::unique_ptr<SegmentStaging>> Open(const Folder& folder,
                                                      const StagingIdentity& identity,
                                                      size_t segmentCount, size_t initCount);

  // The size of a finished piece; null when it is not finished.
  std::optional<uint64_t> FinishedSize(const Piece& piece) const;
  // The names, in the folder, of a finished piece and of the file it is written to before.
  static std::string PieceName(const Piece& piece);
  static std::string TemporaryName(const Piece& piece);
  // A fresh temporary file for `piece`.
  Result<FileWriter> CreateTemporary(const Piece& piece) const;
  // The temporary file of `piece` is written and synced with `size` bytes: renames it and
  // journals the piece. Any thread may call it.
  Status Commit(const Piece& piece, uint64_t size);
  // The same for several pieces, with one sync of the folder and one of the journal for all.
  Status Commit(std::span<const FinishedPiece> pieces);
  // Waits until `piece` is finished and gives its size; null when it is not finished by the time
  // the staging is abandoned (or is no piece of it).
  std::optional<uint64_t> AwaitFinished(const Piece& piece) const;
  // Gives up waiting for good: the pieces still missing will not come in this run. Wakes every
  // waiter.
  void Abandon();
  bool Abandoned() const { return abandoned_.load(std::memory_order_acquire); }
  // Forgets every piece and empties the folder: what it holds is not to be trusted.
  Status StartOver(const StagingIdentity& identity);

  const Folder& Files() const { return folder_; }

 private:
  SegmentStaging(const Folder& folder, size_t segmentCount, size_t initCount);
  bool ReadJournal(const StagingIdentity& identity);
  Status RewriteJournal(const StagingIdentity& identity);
  std::optional<uint64_t>* SizeSlot(const Piece& piece);

  const Folder& folder_;
  mutable std::mutex mutex_;
  mutable std::condition_variable finished_;
  std::atomic<bool> abandoned_ = false;
  std::vector<std::optional<uint64_t>> segmentSizes_;
  std::vector<std::optional<uint64_t>> initSizes_;
  std::optional<FileWriter> journal_;
};

}  // namespace ch
