#include "piece_fetching.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "piece_committer.h"

namespace ch {
namespace {

// Jobs handed to the fetcher at once: enough that the few transfers still running at the end of
// a window hardly matter, few enough that the orders cost little whatever the playlist.
constexpr size_t kWindowJobs = 512;

// One window of a round: a sink per transfer, and each transfer's end to the committer or to the
// round's outcomes.
class WindowReceiver : public FetchReceiver {
 public:
  WindowReceiver(LessonRun& run, SegmentStaging& staging, SegmentSizeBound& sizes,
                 PieceCommitter& committer, PieceOutcomes& outcomes, std::span<const PieceJob> jobs,
                 std::span<const size_t> window)
      : run_(run),
        staging_(staging),
        sizes_(sizes),
        committer_(committer),
        outcomes_(outcomes),
        jobs_(jobs),
        window_(window),
        sinks_(window.size()) {}

  bool ShouldStop() override { return outcomes_.Stopping() || run_.cancel.IsCancelled(); }

  ByteSink& SinkFor(size_t index) override {
    const PieceJob& job = Job(index);
    const uint64_t bound =
        job.piece.kind == Piece::Kind::kSegment ? sizes_.Limit() : SegmentSizeBound::kMostBytes;
    sinks_[index] = std::make_unique<PieceSink>(run_, staging_, job, bound);
    return *sinks_[index];
  }

  void Finished(size_t index, const FetchResult& result) override {
    std::unique_ptr<PieceSink> sink = std::move(sinks_[index]);
    const PieceJob& job = Job(index);
    if (Status ended = sink->End(result); !ended) {
      run_.tracker.RemoveBytes(sink->Received());  // they will come again, or not at all
      sink->Discard();
      outcomes_.Record(window_[index], ended);
      return;
    }
    FileWriter file = sink->TakeFile();
    const WrittenPiece written{window_[index], job.piece, job.initIndex, file.Size(),
                               sink->Received()};
    if (job.piece.kind == Piece::Kind::kSegment) {
      sizes_.Add(written.size);  // known to the next transfer that starts
    }
    committer_.Add(std::move(file), written, outcomes_);
  }

 private:
  const PieceJob& Job(size_t index) const { return jobs_[window_[index]]; }

  LessonRun& run_;
  SegmentStaging& staging_;
  SegmentSizeBound& sizes_;
  PieceCommitter& committer_;
  PieceOutcomes& outcomes_;
  std::span<const PieceJob> jobs_;
  std::span<const size_t> window_;
  std::vector<std::unique_ptr<PieceSink>> sinks_;
};

// Runs the jobs `pending` (indexes into `jobs`) through the fetcher, a window at a time, and waits
// until the committer has taken every piece that came.
void FetchRound(LessonRun& run, SegmentStaging& staging, SegmentSizeBound& sizes,
                PieceCommitter& committer, std::span<const PieceJob> jobs,
                const std::vector<size_t>& pending, PieceOutcomes& outcomes) {
  std::vector<FetchOrder> orders;
  for (size_t start = 0;
       start < pending.size() && !outcomes.Stopping() && !run.cancel.IsCancelled();
       start += kWindowJobs) {
    const std::span<const size_t> window =
        std::span(pending).subspan(start, std::min(kWindowJobs, pending.size() - start));
    orders.clear();
    for (const size_t index : window) {
      FetchOrder order = run.Order(jobs[index].url);
      order.range = jobs[index].range;
      orders.push_back(std::move(order));
    }
    WindowReceiver receiver(run, staging, sizes, committer, outcomes, jobs, window);
    run.fetcher.FetchAll(orders, run.settings.parallelTransfers, receiver);
  }
  committer.Drain();
}

}  // namespace

Status FetchPieces(LessonRun& run, SegmentStaging& staging, SegmentSizeBound& sizes,
                   std::span<const PieceJob> jobs) {
  std::vector<size_t> pending(jobs.size());
  std::iota(pending.begin(), pending.end(), size_t{0});
  PieceCommitter committer(staging, run.tracker, run.cancel);
  for (int rounds = 1;; ++rounds) {
    PieceOutcomes outcomes;
    FetchRound(run, staging, sizes, committer, jobs, pending, outcomes);
    if (run.cancel.IsCancelled()) {
      return CancelledError();
    }
    if (std::optional<Failure> staying = outcomes.Staying()) {
      return *staying;
    }
    pending = outcomes.ToRetry();
    if (pending.empty()) {
      return Done{};
    }
    const Failure passing = *outcomes.Passing();
    if (!run.policy.AnotherAttempt(passing, rounds)) {
      return run.cancel.IsCancelled() ? CancelledError() : RetryPolicy::After(passing, rounds);
    }
    std::sort(pending.begin(), pending.end());
  }
}

}  // namespace ch
