/*
 * Fetches small bodies through the run's retry policy and publishes a finished lesson file under
 * its final name. FetchSmallBodies runs rounds of the fetcher's FetchAll, each over the addresses
 * still missing, with a SmallBodyReceiver collecting finished bodies in memory under a mutex;
 * bodies that arrived are kept between rounds, so a retry asks only for the rest. WriteAndPublish
 * writes under a temporary name, closes the file, then calls PublishLessonFile, which marks it
 * with the lesson's address, renames it without replacing anything and moves its notes along.
 */
#include "lesson_run.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "download/lesson_file_name.h"
#include "file_notes.h"
#include "lesson_file_identity.h"
#include "memory_sink.h"

namespace ch {
namespace {

// How many renames PublishLessonFile attempts in all: the run's own name, then up to four more
// chosen by ChooseFinalName after each was found taken.
constexpr int kMostPublishTries = 5;

// One round of FetchAll over the addresses still missing. Transfers may end on several threads
// at once.
class SmallBodyReceiver : public FetchReceiver {
 public:
  // Round index i stands for missing[i], a position in `urls`; sinks_ gets one slot per round
  // index up front, so transfers on other threads never make it grow.
  SmallBodyReceiver(LessonRun& run, const std::vector<std::string>& urls,
                    const std::vector<size_t>& missing, uint64_t mostBytes)
      : run_(run), urls_(urls), missing_(missing), mostBytes_(mostBytes), sinks_(missing.size()) {}

  bool ShouldStop() override {
    std::lock_guard lock(mutex_);
    // A failure that stays stops the round's remaining transfers; an unavailable one does not, so
    // the other addresses still get their chance.
    return failed_.has_value() || run_.cancel.IsCancelled();
  }
  ByteSink& SinkFor(size_t index) override {
    sinks_[index] = std::make_unique<MemorySink>(urls_[missing_[index]], mostBytes_, run_.cancel);
    return *sinks_[index];
  }
  void Finished(size_t index, const FetchResult& result) override {
    // End runs before the lock is taken, since the sink belongs to this transfer alone; only the
    // shared outcome fields are guarded.
    const Status status = sinks_[index]->End(result);
    std::lock_guard lock(mutex_);
    if (status) {
      // The pair keeps the position in `urls`, not the round index, so the caller can place the
      // body and drop it from `missing`.
      done_.emplace_back(missing_[index],
                         SmallBody{sinks_[index]->TakeBody(), sinks_[index]->FinalUrl()});
    } else if (status.Is(FailureCode::kUnavailable)) {
      // An unavailable failure is only remembered, the last one winning; it becomes the round's
      // failure only when no other kind came.
      passing_ = status.Error();
    } else if (!failed_) {
      // Only the first failure of another kind is kept; later ones are dropped.
      failed_ = status.Error();
    }
    sinks_[index].reset();
  }

  std::vector<std::pair<size_t, SmallBody>> TakeDone() {
    std::lock_guard lock(mutex_);
    return std::move(done_);
  }
  // The first failure that stays, else the last one that may pass.
  Failure RoundFailure() const {
    std::lock_guard lock(mutex_);
    return failed_ ? *failed_ : *passing_;
  }

 private:
  LessonRun& run_;
  const std::vector<std::string>& urls_;
  const std::vector<size_t>& missing_;
  uint64_t mostBytes_;
  std::vector<std::unique_ptr<MemorySink>> sinks_;  // each used by its own transfer alone
  // Mutable so that the const RoundFailure can lock it.
  mutable std::mutex mutex_;
  std::vector<std::pair<size_t, SmallBody>> done_;
  std::optional<Failure> failed_;
  std::optional<Failure> passing_;
};

}  // namespace

// Example: with three urls where only the second failed, `missing` becomes {1}; the next round
// fetches that one address alone, and its round index 0 maps back to missing[0], position 1.
Result<std::vector<SmallBody>> FetchSmallBodies(LessonRun& run,
                                                const std::vector<std::string>& urls,
                                                uint64_t mostBytes) {
  std::vector<SmallBody> bodies(urls.size());
  std::vector<size_t> missing(urls.size());
  for (size_t i = 0; i < urls.size(); ++i) {
    missing[i] = i;
  }
  // The lambda gives Done only when nothing is missing; otherwise it hands the round's failure to
  // the policy.
  Status fetched = run.policy.Run([&]() -> Status {
    std::vector<FetchOrder> orders;
    for (const size_t index : missing) {
      orders.push_back(run.Order(urls[index]));
    }
    // A new receiver each round, because its round indexes refer to the current `missing`, which
    // the loop below shrinks.
    SmallBodyReceiver receiver(run, urls, missing, mostBytes);
    run.fetcher.FetchAll(orders, run.settings.parallelTransfers, receiver);
    for (auto& [index, body] : receiver.TakeDone()) {
      bodies[index] = std::move(body);
      // Erasing by value removes exactly one entry, since `missing` starts as 0..n-1 with each
      // position once.
      std::erase(missing, index);
    }
    // A cancel wins over any transfer failure, even when some bodies arrived.
    if (run.cancel.IsCancelled()) {
      return CancelledError();
    }
    return missing.empty() ? Status(Done{}) : Status(receiver.RoundFailure());
  });
  if (!fetched) {
    return fetched.Error();
  }
  return bodies;
}

Status WriteAndPublish(LessonRun& run, const std::function<Status(FileWriter& output)>& write) {
  const std::string temporary = DerivedFileName(".", run.finalName, ".tmp");
  Result<FileWriter> output = run.folder.CreateFile(temporary);
  if (!output) {
    return output.Error();
  }
  Status made = write(output.Value());
  // A cancel seen after a successful write still turns the outcome into a cancel, so nothing is
  // published after it.
  if (made && run.cancel.IsCancelled()) {
    made = CancelledError();
  }
  if (made) {
    // Closing before publishing means a failure to close removes the temporary instead of leaving
    // a published file.
    made = output.Value().Close();
  }
  if (made) {
    made = PublishLessonFile(run, temporary);
  }
  if (!made) {
    RemoveWithNotes(run.folder, temporary);  // a failure to clean up must not hide the reason
  }
  return made;
}

Result<SmallBody> FetchSmall(LessonRun& run, const std::string& url, uint64_t mostBytes) {
  // A single-address call of FetchSmallBodies; on success its vector has exactly one body, which
  // front() returns.
  Result<std::vector<SmallBody>> bodies = FetchSmallBodies(run, {url}, mostBytes);
  if (!bodies) {
    return bodies.Error();
  }
  return std::move(bodies.Value().front());
}

// Example: "12 Intro.mp4" gives "mp4", "a.tar.gz" gives "gz", "noext" gives "" and "trailing."
// gives "".
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

Status PublishLessonFile(LessonRun& run, const std::string& from) {
  // The source note goes on the temporary first, so whatever name the file ends under, MoveNotes
  // carries the lesson's address to it.
  if (Status marked = WriteNote(run.folder, from, kSourceNote, run.lesson.address); !marked) {
    return marked;
  }
  for (int tries = 1;; ++tries) {
    // A false value, not an error, means finalName already exists; the loop then chooses another
    // name instead of replacing that file.
    Result<bool> renamed = run.folder.RenameUnlessTaken(from, run.finalName);
    if (!renamed) {
      return renamed.Error();
    }
    if (renamed.Value()) {
      break;
    }
    // Each retry stores the new name in run.finalName, so the caller learns the name the file
    // really ended under.
    Result<FinalName> next = ChooseFinalName(run.folder, run.lesson.number, run.lesson.title,
                                             run.lesson.address, ExtensionOf(run.finalName));
    if (!next || tries == kMostPublishTries) {
      return next ? RefusedError("the name " + run.folder.PathOf(run.finalName).string() +
                                 " keeps being taken")
                  : next.Error();
    }
    run.finalName = next.Value().name;
  }
  if (Status moved = MoveNotes(run.folder, from, run.finalName); !moved) {
    return moved;
  }
  RemoveNote(run.folder, run.finalName, kResumeNote);  // a finished file resumes nothing
  return run.folder.Sync();
}

}  // namespace ch
