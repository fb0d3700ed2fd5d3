// Finishing the pieces that transfers have written, on a thread of its own: each piece's file is
// synced, a segment is checked to demux (with its initialisation section), and the pieces ready
// at the same time are renamed and journalled together (one sync of the folder and one of the
// journal for the group). The syncs wait for the disk and the check reads the piece; on the
// transfers' thread they would hold up every transfer.
//
// A piece's file is closed as soon as it is handed over, so waiting pieces hold no descriptor;
// at most kMostWaiting wait, and a transfer that ends meanwhile waits for room, so that a slow
// disk slows the transfers instead of piling up unsynced data. A cancel drops whatever is not yet
// committed: those pieces are fetched again by a later run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "download/download_cancel.h"
#include "download/result.h"
#include "file_writing.h"
#include "piece_outcomes.h"
#include "progress_tracker.h"
#include "segment_staging.h"

namespace ch {

// A piece whose transfer is complete, and where it stands among the jobs.
struct WrittenPiece {
  size_t job = 0;
  Piece piece;
  int32_t initIndex = -1;  // the segment's initialisation section; -1: none
  uint64_t size = 0;       // bytes in its file
  uint64_t received = 0;   // bytes its transfer brought, for the progress
};

class PieceCommitter {
 public:
  static constexpr size_t kMostWaiting = 64;

  PieceCommitter(SegmentStaging& staging, ProgressTracker& tracker, const DownloadCancel& cancel);
  // Finishes or drops what was added, then ends its thread.
  ~PieceCommitter();
  PieceCommitter(const PieceCommitter&) = delete;
  PieceCommitter& operator=(const PieceCommitter&) = delete;

  // The piece's bytes are all in `file` (its temporary file); how it ends goes to `outcomes`.
  // Waits while kMostWaiting pieces wait.
  void Add(FileWriter file, const WrittenPiece& piece, PieceOutcomes& outcomes);
  // Waits until every piece added so far is committed, refused or dropped.
  void Drain();

 private:
  struct Waiting {
    WrittenPiece piece;
    PieceOutcomes* outcomes = nullptr;
  };
  void Run();
  void CommitGroup(std::deque<Waiting>& group);
  Status Prepare(const WrittenPiece& piece);
  void Drop(const WrittenPiece& piece);

  SegmentStaging& staging_;
  ProgressTracker& tracker_;
  const DownloadCancel& cancel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Waiting> waiting_;
  bool working_ = false;
  bool stopping_ = false;
  std::thread thread_;                     // after the members above, which it uses
  DownloadCancel::Subscription onCancel_;  // last: wakes the waits, and goes first
};

}  // namespace ch
