// Finishing the pieces that transfers have written, on a thread of its own: each piece's file is
// synced and closed, then renamed and journalled with the others that are ready at the same time
// (one sync of the folder and one of the journal for the group). The syncs wait for the disk; on
// the transfers' thread they would hold up every transfer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "download/result.h"
#include "file_writing.h"
#include "progress_tracker.h"
#include "segment_staging.h"

namespace ch {

class PieceCommitter {
 public:
  PieceCommitter(SegmentStaging& staging, ProgressTracker& tracker);
  // Finishes what was added, then ends its thread.
  ~PieceCommitter();
  PieceCommitter(const PieceCommitter&) = delete;
  PieceCommitter& operator=(const PieceCommitter&) = delete;

  // A piece whose bytes are all in `file`; `received` is what its transfer brought, for the
  // progress of a segment.
  void Add(FileWriter file, const Piece& piece, uint64_t received);
  // Waits until every piece added so far is committed; the first failure, or Done.
  Status Drain();
  // A commit failed: the lesson cannot be finished.
  bool Failed() const;

 private:
  struct Written {
    FileWriter file;
    Piece piece;
    uint64_t received = 0;
  };
  void Run();
  Status CommitGroup(std::deque<Written>& group);

  SegmentStaging& staging_;
  ProgressTracker& tracker_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Written> waiting_;
  bool working_ = false;
  bool stopping_ = false;
  std::string failure_;
  std::thread thread_;  // last: starts once the members above are made
};

}  // namespace ch
