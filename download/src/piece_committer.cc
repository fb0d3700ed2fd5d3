#include "piece_committer.h"

#include <vector>

namespace ch {

PieceCommitter::PieceCommitter(SegmentStaging& staging, ProgressTracker& tracker)
    : staging_(staging), tracker_(tracker), thread_([this] { Run(); }) {}

PieceCommitter::~PieceCommitter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PieceCommitter::Add(FileWriter file, const Piece& piece, uint64_t received) {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back({std::move(file), piece, received});
  }
  changed_.notify_all();
}

Status PieceCommitter::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && !working_; });
  return failure_.empty() ? Status(Done{}) : Status(Failure{failure_});
}

bool PieceCommitter::Failed() const {
  std::lock_guard lock(mutex_);
  return !failure_.empty();
}

void PieceCommitter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) {
      return;  // stopping, with nothing left
    }
    std::deque<Written> group = std::move(waiting_);
    waiting_.clear();
    working_ = true;
    const bool failedBefore = !failure_.empty();
    lock.unlock();
    // After a failure the lesson is lost: what is left is dropped, unjournalled.
    Status committed = failedBefore ? Status(Done{}) : CommitGroup(group);
    group.clear();
    lock.lock();
    if (!committed && failure_.empty()) {
      failure_ = committed.Reason();
    }
    working_ = false;
    changed_.notify_all();
  }
}

Status PieceCommitter::CommitGroup(std::deque<Written>& group) {
  std::vector<FinishedPiece> finished;
  for (Written& written : group) {
    const uint64_t size = written.file.Size();
    if (Status closed = written.file.Close(); !closed) {
      return closed;
    }
    finished.push_back({written.piece, size});
  }
  if (Status committed = staging_.Commit(finished); !committed) {
    return committed;
  }
  for (const Written& written : group) {
    if (written.piece.kind == Piece::Kind::kSegment) {
      tracker_.SegmentDone(written.received);
    }
  }
  return Done{};
}

}  // namespace ch
