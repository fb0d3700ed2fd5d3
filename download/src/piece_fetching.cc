#include "piece_fetching.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <span>

namespace ch {
namespace {

constexpr int kStatusPartialContent = 206;
// Jobs handed to the fetcher at once: enough that the few transfers still running at the end of
// a window hardly matter, few enough that the orders cost little whatever the playlist.
constexpr size_t kWindowJobs = 512;

class PieceSink : public ByteSink {
 public:
  PieceSink(LessonRun& run, SegmentStaging& staging, const PieceJob& job)
      : run_(run), staging_(staging), job_(job) {}

  bool Start(const ResponseHead& head) override {
    if (!IsSuccessStatus(head.status)) {
      return Stop(StatusFailure(head, job_.url));
    }
    if (job_.range && head.status != kStatusPartialContent) {
      return Stop("the server of " + job_.url + " ignored the byte range of a segment");
    }
    if (job_.key != nullptr) {
      Result<Aes128CbcDecryptor> decryptor = Aes128CbcDecryptor::Create(*job_.key, job_.iv);
      if (!decryptor) {
        return Stop(decryptor.Reason());
      }
      decryptor_.emplace(std::move(decryptor.Value()));
    }
    Result<FileWriter> file =
        FileWriter::Open(staging_.TemporaryPath(job_.piece), FileWriter::Mode::kTruncate);
    if (!file) {
      return Stop(file.Reason());
    }
    file_.emplace(std::move(file.Value()));
    return !run_.cancel.IsCancelled();
  }

  bool Write(std::string_view bytes) override {
    if (run_.cancel.IsCancelled()) {
      return false;
    }
    received_ += bytes.size();
    run_.tracker.AddBytes(bytes.size());
    if (!decryptor_) {
      return Keep(file_->Write(bytes));
    }
    plain_.clear();
    if (Status decrypted = decryptor_->Update(bytes, plain_); !decrypted) {
      return Stop(decrypted.Reason() + " (" + job_.url + ")");
    }
    return Keep(file_->Write(plain_));
  }

  // The transfer is complete: the last block; the committer syncs, renames and journals it.
  Status Complete(PieceCommitter& committer) {
    if (!file_) {
      return Failure{"no answer for " + job_.url};
    }
    if (job_.range && job_.range->length && received_ != *job_.range->length) {
      return Failure{job_.url + " gave " + std::to_string(received_) + " bytes for a range of " +
                     std::to_string(*job_.range->length)};
    }
    if (decryptor_) {
      plain_.clear();
      if (Status finished = decryptor_->Finish(plain_); !finished) {
        return Failure{finished.Reason() + " (" + job_.url + ")"};
      }
      if (Status written = file_->Write(plain_); !written) {
        return written;
      }
    }
    committer.Add(std::move(*file_), job_.piece, received_);
    file_.reset();
    return Done{};
  }

  const std::string& StopReason() const { return failure_; }
  uint64_t Received() const { return received_; }

 private:
  bool Stop(std::string reason) {
    failure_ = std::move(reason);
    return false;
  }
  bool Keep(const Status& written) { return written ? true : Stop(written.Reason()); }

  LessonRun& run_;
  SegmentStaging& staging_;
  const PieceJob& job_;
  std::optional<Aes128CbcDecryptor> decryptor_;
  std::optional<FileWriter> file_;
  std::string plain_;
  uint64_t received_ = 0;
  std::string failure_;
};

class PieceReceiver : public FetchReceiver {
 public:
  // Order i of the fetcher is jobs[window[i]].
  PieceReceiver(LessonRun& run, SegmentStaging& staging, PieceCommitter& committer,
                const std::vector<PieceJob>& jobs, std::span<const size_t> window)
      : run_(run),
        staging_(staging),
        committer_(committer),
        jobs_(jobs),
        window_(window),
        sinks_(window.size()) {}

  bool ShouldStop() override {
    return failed_.load() || committer_.Failed() || run_.cancel.IsCancelled();
  }

  ByteSink& SinkFor(size_t index) override {
    sinks_[index] = std::make_unique<PieceSink>(run_, staging_, jobs_[window_[index]]);
    return *sinks_[index];
  }

  void Finished(size_t index, const FetchResult& result) override {
    PieceSink& sink = *sinks_[index];
    Status status = TransferStatus(result, sink.StopReason(), jobs_[window_[index]].url);
    if (status) {
      status = sink.Complete(committer_);
    }
    if (!status) {
      // Its bytes will come again, or not at all.
      run_.tracker.RemoveBytes(sink.Received());
    }
    sinks_[index].reset();
    if (status || run_.cancel.IsCancelled()) {
      return;
    }
    std::lock_guard lock(mutex_);
    if (result.retryable) {
      toRetry_.push_back(window_[index]);
      retryReason_ = status.Reason();
      retryAfterSeconds_ = std::max(retryAfterSeconds_, result.retryAfterSeconds);
    } else if (!failed_.exchange(true)) {
      failure_ = status.Reason();
    }
  }

  // A failure that a retry cannot help, or Done.
  Status Outcome() const {
    std::lock_guard lock(mutex_);
    return failed_.load() ? Status(Failure{failure_}) : Status(Done{});
  }
  // The jobs whose failure may pass, by their index in all the jobs, and what the last of them
  // said.
  std::vector<size_t> ToRetry() const {
    std::lock_guard lock(mutex_);
    return toRetry_;
  }
  std::string RetryReason() const {
    std::lock_guard lock(mutex_);
    return retryReason_;
  }
  int RetryAfterSeconds() const {
    std::lock_guard lock(mutex_);
    return retryAfterSeconds_;
  }

 private:
  LessonRun& run_;
  SegmentStaging& staging_;
  PieceCommitter& committer_;
  const std::vector<PieceJob>& jobs_;
  std::span<const size_t> window_;
  std::vector<std::unique_ptr<PieceSink>> sinks_;
  std::atomic<bool> failed_{false};
  mutable std::mutex mutex_;
  std::string failure_;
  std::vector<size_t> toRetry_;
  std::string retryReason_;
  int retryAfterSeconds_ = -1;
};

struct RoundFailures {
  std::vector<size_t> jobs;
  std::string reason;
  int retryAfterSeconds = -1;
};

// One pass over the jobs `pending` (indexes into `jobs`), a window at a time; `retry` receives
// the jobs whose failure may pass.
Status FetchRound(LessonRun& run, SegmentStaging& staging, PieceCommitter& committer,
                  const std::vector<PieceJob>& jobs, const std::vector<size_t>& pending,
                  RoundFailures& retry) {
  std::vector<FetchOrder> orders;
  for (size_t start = 0; start < pending.size() && !run.cancel.IsCancelled();
       start += kWindowJobs) {
    const std::span<const size_t> window =
        std::span(pending).subspan(start, std::min(kWindowJobs, pending.size() - start));
    orders.clear();
    for (const size_t index : window) {
      orders.push_back(FetchOrder{jobs[index].url, jobs[index].range, run.lesson.lessonPage});
    }
    PieceReceiver receiver(run, staging, committer, jobs, window);
    run.fetcher.FetchAll(orders, run.settings.parallelTransfers, receiver);
    if (Status outcome = receiver.Outcome(); !outcome) {
      return outcome;
    }
    if (committer.Failed()) {
      return committer.Drain();
    }
    const std::vector<size_t> failed = receiver.ToRetry();
    if (!failed.empty()) {
      retry.jobs.insert(retry.jobs.end(), failed.begin(), failed.end());
      retry.reason = receiver.RetryReason();
      retry.retryAfterSeconds = std::max(retry.retryAfterSeconds, receiver.RetryAfterSeconds());
    }
  }
  return Done{};
}

}  // namespace

Status FetchPieces(LessonRun& run, SegmentStaging& staging, const std::vector<PieceJob>& jobs) {
  std::vector<size_t> pending(jobs.size());
  std::iota(pending.begin(), pending.end(), size_t{0});
  PieceCommitter committer(staging, run.tracker);
  for (int round = 1;; ++round) {
    RoundFailures retry;
    Status outcome = FetchRound(run, staging, committer, jobs, pending, retry);
    // What came is kept whatever happened, for a later run.
    Status committed = committer.Drain();
    if (!outcome) {
      return outcome;
    }
    if (!committed) {
      return committed;
    }
    if (retry.jobs.empty()) {
      return Done{};
    }
    if (round > run.settings.retry.retries ||
        !PauseBeforeRetry(run, round, retry.retryAfterSeconds)) {
      return Failure{AfterAttempts(retry.reason, round)};
    }
    pending = std::move(retry.jobs);
  }
}

}  // namespace ch
