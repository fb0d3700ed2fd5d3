/*
 * Completes a .part with range requests from its current end, one pass per answer. CompletePart
 * calls ResumeOnce up to kMostAnswers times. Each pass reads the .part's size and resume note,
 * resets the progress to the bytes on disk, and fetches from that offset with If-Range set to the
 * noted validator, through a ResumeSink. On a 206 the sink appends, once the validator, the total
 * and the file's size agree. On any other answer it recreates the .part and rewrites both notes. A
 * pass reports whole on "nothing more", on a restarted body whose end was marked, or on a size
 * equal to the known total; otherwise the loop asks again from the new end.
 */
#include "part_resume.h"

#include "file_notes.h"
#include "plain_download.h"

namespace ch {
namespace {

// A resume may come in several answers, each a part of the rest; past this many the server is
// taken to be stuck.
constexpr int kMostAnswers = 1000;

class ResumeSink : public CheckedSink {
 public:
  // No byte bound applies here (UINT64_MAX), unlike pieces, whose bound comes from segment sizes.
  ResumeSink(LessonRun& run, std::string partName, uint64_t offset, ResumeNote note)
      : CheckedSink(Request{run.lesson.address, FetchOrder::Range{offset, std::nullopt}, true,
                            UINT64_MAX, ""},
                    run.cancel, &run.tracker),
        run_(run),
        partName_(std::move(partName)),
        offset_(offset),
        note_(std::move(note)) {}

  bool Restarted() const { return restarted_; }
  // The .part's size after the transfer.
  uint64_t PartSize() const { return (restarted_ ? 0 : offset_) + Received(); }
  // The answer's total wins; without one, the total noted when the .part was begun applies, which
  // may itself be absent.
  std::optional<uint64_t> Total() const { return Answer().total ? Answer().total : note_.total; }

 protected:
  Status Open(const Accepted& answer) override {
    // No file is opened in this case, so Finish finds no part_ and succeeds without closing
    // anything.
    if (answer.nothingMore) {
      return Done{};
    }
    // Only a 206 continues the .part; any other status is taken as the whole file from byte 0.
    if (answer.status == 206) {
      return Append(answer);
    }
    return Restart(answer);
  }
  Status Take(std::string_view bytes) override { return part_->Write(bytes); }
  Status Finish() override { return part_ ? part_->Close() : Status(Done{}); }

 private:
  Status Append(const Accepted& answer) {
    // A difference counts only when both carry a validator. For length, a note of 1000 against an
    // answer total of 1200 is data loss.
    const bool otherValidator = !note_.validator.empty() && !answer.validator.empty() &&
                                answer.validator != note_.validator;
    const bool otherLength = note_.total && answer.total && *answer.total != *note_.total;
    if (otherValidator || otherLength) {
      return DataLossError(run_.lesson.address + " changed since its .part was begun");
    }
    Result<FileWriter> part = run_.folder.OpenToAppend(partName_);
    if (!part) {
      return part.Error();
    }
    // The file must still end exactly where the range began, or the answer's bytes would not
    // follow on from it.
    if (part.Value().Size() != offset_) {
      return DataLossError(run_.folder.PathOf(partName_).string() + " changed while resumed");
    }
    part_.emplace(std::move(part.Value()));
    run_.tracker.SetExpected(Total());
    return Done{};
  }

  // The server sent the whole file: it replaces the .part.
  Status Restart(const Accepted& answer) {
    Result<FileWriter> part = run_.folder.CreateFile(partName_);
    if (!part) {
      return part.Error();
    }
    part_.emplace(std::move(part.Value()));
    restarted_ = true;
    note_ = ResumeNote{answer.validator, answer.total};
    // The offset bytes counted as resumed are gone with the old .part, so they leave the progress
    // before the new expected total is set.
    run_.tracker.RemoveBytes(offset_);
    run_.tracker.SetExpected(answer.total);
    Status noted = WriteNote(run_.folder, partName_, kSourceNote, run_.lesson.address);
    // The resume note is written only when the source note succeeded; otherwise the first failure
    // is returned.
    return noted ? WriteNote(run_.folder, partName_, kResumeNote, EncodeResumeNote(note_)) : noted;
  }

  LessonRun& run_;
  std::string partName_;
  uint64_t offset_;
  ResumeNote note_;
  std::optional<FileWriter> part_;
  bool restarted_ = false;
};

// One resume of the .part: true when it is whole afterwards, false when more is to come.
Result<bool> ResumeOnce(LessonRun& run, const std::string& partName) {
  Result<std::optional<EntryFacts>> facts = run.folder.Look(partName);
  if (!facts) {
    return facts.Error();
  }
  // An absent .part counts as size 0, so the range then asks for the file from its first byte.
  const uint64_t size = facts.Value() ? facts.Value()->size : 0;
  const std::optional<std::string> text = ReadNote(run.folder, partName, kResumeNote);
  const ResumeNote note = text ? DecodeResumeNote(*text) : ResumeNote{};
  // The progress counts from what is on disk.
  run.tracker.RemoveBytes(run.tracker.Snapshot().bytesDone);
  run.tracker.AddResumedBytes(size);
  run.tracker.SetExpected(note.total);
  ResumeSink sink(run, partName, size, note);
  FetchOrder order = run.Order(run.lesson.address);
  order.range = FetchOrder::Range{size, std::nullopt};
  order.ifRange = note.validator;
  if (Status ended = sink.End(run.fetcher.Fetch(order, sink)); !ended) {
    return ended.Error();
  }
  if (sink.Answer().nothingMore) {
    return true;
  }
  if (sink.Restarted()) {
    // The whole file again: whole when its framing marked its end, else no proof of anything.
    if (sink.Answer().endMarked) {
      return true;
    }
    return UnavailableError(run.lesson.address +
                            " neither says its length nor resumes, so a cut file cannot be told "
                            "from a whole one");
  }
  // A 206 with no bytes cannot advance the .part, and looping on it would only repeat the same
  // request.
  if (sink.Received() == 0) {
    return UnavailableError(run.lesson.address + " sent nothing more from byte " +
                            std::to_string(size));
  }
  // Example: offset 600, 400 received, total 1000 gives true. Without any total this is false, and
  // the next pass asks from the new end.
  return sink.Total() && sink.PartSize() == *sink.Total();
}

}  // namespace

Status CompletePart(LessonRun& run, const std::string& partName) {
  // Each false result means the server sent only a piece of the rest; the cap bounds how many such
  // passes are tried.
  for (int answers = 0; answers < kMostAnswers; ++answers) {
    Result<bool> whole = ResumeOnce(run, partName);
    if (!whole) {
      return whole.Error();
    }
    if (whole.Value()) {
      return Done{};
    }
  }
  return UnavailableError(run.lesson.address + " sent the file in more than " +
                          std::to_string(kMostAnswers) + " pieces");
}

}  // namespace ch
