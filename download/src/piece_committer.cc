/*
 * Takes finished pieces from the transfer threads and commits them on one worker thread. Add
 * closes the piece's file, waits under mutex_ until fewer than kMostWaiting wait or a cancel came,
 * and queues it. Run takes the whole queue as one group, sets working_, and commits it without the
 * lock. Drain waits for an empty queue and no work, so it returns only once every piece added has
 * been committed, refused or dropped. CommitGroup drops pieces that fail Prepare or meet a cancel,
 * and gives the rest one shared staging_.Commit status.
 */
#include "piece_committer.h"

#include <unistd.h>

#include <vector>

#include "media_check.h"

namespace ch {

PieceCommitter::PieceCommitter(SegmentStaging& staging, ProgressTracker& tracker,
                               const DownloadCancel& cancel)
    : staging_(staging),
      tracker_(tracker),
      cancel_(cancel),
      thread_([this] { Run(); }),
      onCancel_(cancel.OnCancel([this] {
        // Notifying under the mutex means a waiter cannot miss the wake between testing its
        // predicate and going to sleep.
        std::lock_guard lock(mutex_);
        changed_.notify_all();
      })) {}

PieceCommitter::~PieceCommitter() {
  // Ending the subscription first keeps the cancel callback from locking mutex_ while members are
  // being destroyed.
  onCancel_ = DownloadCancel::Subscription();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Run exits only with an empty queue, so pieces still queued are finished or dropped before the
  // join returns.
  thread_.join();
}

void PieceCommitter::Add(FileWriter file, const WrittenPiece& piece, PieceOutcomes& outcomes) {
  // The committer syncs through a descriptor of its own: a waiting piece holds none.
  if (Status closed = file.CloseUnsynced(); !closed) {
    outcomes.Record(piece.job, closed);
    return;
  }
  std::unique_lock lock(mutex_);
  // A cancel also ends this wait, so a piece may be queued over the limit; CommitGroup then drops
  // it.
  changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting || cancel_.IsCancelled(); });
  waiting_.push_back({piece, &outcomes});
  changed_.notify_all();
}

void PieceCommitter::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && !working_; });
}

void PieceCommitter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    // A stop with pieces still queued carries on committing; only an empty queue ends the thread.
    if (waiting_.empty()) {
      return;  // stopping, with nothing left
    }
    std::deque<Waiting> group = std::move(waiting_);
    waiting_.clear();
    working_ = true;
    changed_.notify_all();  // room for the transfers again
    lock.unlock();
    CommitGroup(group);
    lock.lock();
    working_ = false;
    changed_.notify_all();
  }
}

void PieceCommitter::Drop(const WrittenPiece& piece) {
  staging_.Files().Remove(SegmentStaging::TemporaryName(piece.piece));
}

// Syncs the piece's file and checks that a segment demuxes.
Status PieceCommitter::Prepare(const WrittenPiece& written) {
  const Folder& files = staging_.Files();
  const std::string temporary = SegmentStaging::TemporaryName(written.piece);
  Result<FileDescriptor> file = files.OpenToRead(temporary);
  if (!file) {
    return file.Error();
  }
  if (fsync(file.Value().Get()) != 0) {
    return WriteFailure(files.PathOf(temporary));
  }
  if (written.piece.kind != Piece::Kind::kSegment) {
    return Done{};  // an initialisation section is checked with each of its segments
  }
  std::vector<std::string> part;
  // A segment with an initialisation section is checked as the stream of both files, the section
  // first.
  if (written.initIndex >= 0) {
    part.push_back(
        SegmentStaging::PieceName({Piece::Kind::kInit, static_cast<size_t>(written.initIndex)}));
  }
  part.push_back(temporary);
  FolderFiles stream(files, {part}, &cancel_);
  return CheckDemuxes(stream, "segment " + std::to_string(written.piece.index));
}

void PieceCommitter::CommitGroup(std::deque<Waiting>& group) {
  std::vector<FinishedPiece> ready;
  std::vector<Waiting*> readyWaiting;
  for (Waiting& waiting : group) {
    if (cancel_.IsCancelled()) {
      Drop(waiting.piece);  // unsynced: fetched again by a later run
      continue;
    }
    if (Status prepared = Prepare(waiting.piece); !prepared) {
      Drop(waiting.piece);
      waiting.outcomes->Record(waiting.piece.job, prepared);
      continue;
    }
    ready.push_back({waiting.piece.piece, waiting.piece.size});
    readyWaiting.push_back(&waiting);
  }
  if (ready.empty()) {
    return;
  }
  // A single commit covers the whole group, so its status is recorded for each piece in it.
  const Status committed = staging_.Commit(ready);
  for (Waiting* waiting : readyWaiting) {
    waiting->outcomes->Record(waiting->piece.job, committed);
    if (committed && waiting->piece.piece.kind == Piece::Kind::kSegment) {
      tracker_.SegmentDone(waiting->piece.received);
    }
  }
}

}  // namespace ch
