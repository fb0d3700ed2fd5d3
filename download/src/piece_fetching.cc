#include "piece_fetching.h"

#include <algorithm>
#include <optional>

namespace ch {
namespace {

constexpr int kStatusPartialContent = 206;

class PieceSink : public ByteSink {
 public:
  PieceSink(LessonRun& run, SegmentStaging& staging, const PieceJob& job)
      : run_(run), staging_(staging), job_(job) {}

  bool Start(const ResponseHead& head) override {
    if (!IsSuccessStatus(head.status)) {
      return Stop(StatusFailure(head, job_.order.url));
    }
    if (job_.order.range && head.status != kStatusPartialContent) {
      return Stop("the server of " + job_.order.url + " ignored the byte range of a segment");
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
      return Stop(decrypted.Reason() + " (" + job_.order.url + ")");
    }
    return Keep(file_->Write(plain_));
  }

  // The transfer is complete: the last block, the sync, the rename and the journal line.
  Status Complete() {
    if (!file_) {
      return Failure{"no answer for " + job_.order.url};
    }
    if (job_.order.range && job_.order.range->length && received_ != *job_.order.range->length) {
      return Failure{job_.order.url + " gave " + std::to_string(received_) +
                     " bytes for a range of " + std::to_string(*job_.order.range->length)};
    }
    if (decryptor_) {
      plain_.clear();
      if (Status finished = decryptor_->Finish(plain_); !finished) {
        return Failure{finished.Reason() + " (" + job_.order.url + ")"};
      }
      if (Status written = file_->Write(plain_); !written) {
        return written;
      }
    }
    const uint64_t size = file_->Size();
    if (Status closed = file_->Close(); !closed) {
      return closed;
    }
    if (Status committed = staging_.Commit(job_.piece, size); !committed) {
      return committed;
    }
    if (job_.piece.kind == Piece::Kind::kSegment) {
      run_.tracker.SegmentDone(received_);
    }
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
  PieceReceiver(LessonRun& run, SegmentStaging& staging, const std::vector<PieceJob>& jobs)
      : run_(run), staging_(staging), jobs_(jobs), sinks_(jobs.size()) {}

  bool ShouldStop() override { return failed_.load() || run_.cancel.IsCancelled(); }

  ByteSink& SinkFor(size_t index) override {
    sinks_[index] = std::make_unique<PieceSink>(run_, staging_, jobs_[index]);
    return *sinks_[index];
  }

  void Finished(size_t index, const FetchResult& result) override {
    PieceSink& sink = *sinks_[index];
    Status status = TransferStatus(result, sink.StopReason(), jobs_[index].order.url);
    if (status) {
      status = sink.Complete();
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
      toRetry_.push_back(index);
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
  // The jobs whose failure may pass, by index, and what the last of them said.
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
  const std::vector<PieceJob>& jobs_;
  std::vector<std::unique_ptr<PieceSink>> sinks_;
  std::atomic<bool> failed_{false};
  mutable std::mutex mutex_;
  std::string failure_;
  std::vector<size_t> toRetry_;
  std::string retryReason_;
  int retryAfterSeconds_ = -1;
};

}  // namespace

Status FetchPieces(LessonRun& run, SegmentStaging& staging, const std::vector<PieceJob>& jobs) {
  std::vector<PieceJob> pending = jobs;
  for (int round = 1;; ++round) {
    std::vector<FetchOrder> orders;
    orders.reserve(pending.size());
    for (const PieceJob& job : pending) {
      orders.push_back(job.order);
      orders.back().referer = run.lesson.lessonPage;
    }
    PieceReceiver receiver(run, staging, pending);
    run.fetcher.FetchAll(orders, run.settings.parallelTransfers, receiver);
    if (Status outcome = receiver.Outcome(); !outcome) {
      return outcome;
    }
    const std::vector<size_t> failed = receiver.ToRetry();
    if (failed.empty()) {
      return Done{};
    }
    if (round > run.settings.retry.retries ||
        !PauseBeforeRetry(run, round, receiver.RetryAfterSeconds())) {
      return Failure{AfterAttempts(receiver.RetryReason(), round)};
    }
    std::vector<PieceJob> again;
    for (const size_t index : failed) {
      again.push_back(pending[index]);
    }
    pending = std::move(again);
  }
}

}  // namespace ch
