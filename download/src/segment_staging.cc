/*
 * Keeps a folder of staged pieces and an append-only journal of them. Open reads the journal and
 * keeps only the pieces whose files still have the journalled size, then rewrites the journal; a
 * journal with a different head makes it empty the folder instead. Commit renames temporary files
 * and syncs the folder, then appends and syncs journal lines before it records the sizes under
 * mutex_ and wakes AwaitFinished waiters. Abandon wakes those waiters for good.
 */
#include "segment_staging.h"

#include <sstream>

namespace ch {
namespace {

constexpr char kJournalName[] = "journal";
constexpr char kFreshJournalName[] = "journal.tmp";
constexpr char kJournalFormat[] = "course-harvest staging 1";
// This is the bound passed to ReadWhole; a failed read makes ReadJournal report a foreign journal,
// so the folder is started over.
constexpr uint64_t kMostJournalBytes = 256ull << 20;

std::string JournalHead(const StagingIdentity& identity) {
  return std::string(kJournalFormat) + "\nplaylist " + identity.playlistAddress + "\ndigest " +
         identity.segmentListDigest + "\n";
}

// For example, segment 7 of 1048576 bytes gives "segment 7 1048576\n".
std::string JournalLine(const Piece& piece, uint64_t size) {
  return std::string(piece.kind == Piece::Kind::kSegment ? "segment " : "init ") +
         std::to_string(piece.index) + " " + std::to_string(size) + "\n";
}

// The journal's complete lines; a last line without its line feed was torn by a crash.
std::vector<std::string_view> CompleteLines(std::string_view content) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Text after the last line feed is never pushed, so "a\nb" yields only "a".
  for (size_t end = content.find('\n'); end != std::string::npos; end = content.find('\n', start)) {
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A journal line of a finished piece; null for anything else.
std::optional<FinishedPiece> ReadPieceLine(std::string_view text) {
  std::istringstream line{std::string(text)};
  std::string kind;
  FinishedPiece finished;
  std::string rest;
  // Exactly three fields are needed: "segment 3 900" is read, while "segment 3 900 x" and "part 3
  // 900" are refused.
  if (!(line >> kind >> finished.piece.index >> finished.size) || (line >> rest) ||
      (kind != "segment" && kind != "init")) {
    return std::nullopt;
  }
  finished.piece.kind = kind == "segment" ? Piece::Kind::kSegment : Piece::Kind::kInit;
  return finished;
}

}  // namespace

SegmentStaging::SegmentStaging(const Folder& folder, size_t segmentCount, size_t initCount)
    : folder_(folder), segmentSizes_(segmentCount), initSizes_(initCount) {}

Result<std::unique_ptr<SegmentStaging>> SegmentStaging::Open(const Folder& folder,
                                                             const StagingIdentity& identity,
                                                             size_t segmentCount,
                                                             size_t initCount) {
  // The address is written on one journal line; a line break would split the head, and no later
  // head comparison could match it.
  if (identity.playlistAddress.find('\n') != std::string::npos) {
    return RefusedError("a playlist address with a line break cannot be journalled");
  }
  // Built with new because the constructor is private.
  std::unique_ptr<SegmentStaging> staging(new SegmentStaging(folder, segmentCount, initCount));
  const bool belongs = staging->ReadJournal(identity);
  // A matching head keeps the pieces just read and rewrites the journal around them; an unreadable
  // or foreign journal empties the folder.
  Status ready = belongs ? staging->RewriteJournal(identity) : staging->StartOver(identity);
  if (!ready) {
    return ready.Error();
  }
  return staging;
}

// Takes in what the journal says is finished; false when it belongs to something else.
bool SegmentStaging::ReadJournal(const StagingIdentity& identity) {
  Result<FileDescriptor> file = folder_.OpenToRead(kJournalName);
  if (!file) {
    return false;
  }
  Result<std::string> content =
      ReadWhole(file.Value(), folder_.PathOf(kJournalName), kMostJournalBytes);
  if (!content) {
    return false;
  }
  const std::vector<std::string_view> lines = CompleteLines(content.Value());
  // The expected head is split back into its three lines and compared with the file's first three
  // complete lines.
  std::istringstream head(JournalHead(identity));
  for (size_t i = 0; i < 3; ++i) {
    std::string expected;
    std::getline(head, expected);
    if (i >= lines.size() || lines[i] != expected) {
      return false;
    }
  }
  for (size_t i = 3; i < lines.size(); ++i) {
    const std::optional<FinishedPiece> finished = ReadPieceLine(lines[i]);
    // A line that does not parse, or whose index lies past the counts given to Open, yields no
    // slot.
    std::optional<uint64_t>* slot = finished ? SizeSlot(finished->piece) : nullptr;
    if (slot == nullptr) {
      continue;  // not a line this journal writes
    }
    // Only a regular file of exactly the journalled size counts; otherwise the slot stays empty,
    // the piece is fetched again, and the rewrite that follows drops its line.
    Result<std::optional<EntryFacts>> facts = folder_.Look(PieceName(finished->piece));
    if (facts && facts.Value() && facts.Value()->kind == EntryFacts::Kind::kFile &&
        facts.Value()->size == finished->size) {
      *slot = finished->size;
    }
  }
  return true;
}

Status SegmentStaging::StartOver(const StagingIdentity& identity) {
  // Drops the append writer first; RewriteJournal opens a new one on the fresh journal.
  journal_.reset();
  if (Status emptied = folder_.Empty(); !emptied) {
    return emptied;
  }
  {
    // Locked because waiters may be reading the sizes.
    std::lock_guard lock(mutex_);
    for (auto& size : segmentSizes_) {
      size.reset();
    }
    for (auto& size : initSizes_) {
      size.reset();
    }
  }
  return RewriteJournal(identity);
}

// Writes the head and the finished pieces afresh, which also drops a torn last line that a later
// append would otherwise run into.
Status SegmentStaging::RewriteJournal(const StagingIdentity& identity) {
  // Init lines come first, then segment lines, each in index order.
  std::string text = JournalHead(identity);
  for (size_t i = 0; i < initSizes_.size(); ++i) {
    if (initSizes_[i]) {
      text += JournalLine({Piece::Kind::kInit, i}, *initSizes_[i]);
    }
  }
  for (size_t i = 0; i < segmentSizes_.size(); ++i) {
    if (segmentSizes_[i]) {
      text += JournalLine({Piece::Kind::kSegment, i}, *segmentSizes_[i]);
    }
  }
  // The new journal is written under another name, closed, renamed over the old one, and then the
  // folder is synced, so an interrupted rewrite leaves the old journal in place.
  Result<FileWriter> fresh = folder_.CreateFile(kFreshJournalName);
  if (!fresh) {
    return fresh.Error();
  }
  Status written = fresh.Value().Write(text);
  if (written) {
    written = fresh.Value().Close();
  }
  if (written) {
    written = folder_.Rename(kFreshJournalName, kJournalName);
  }
  if (written) {
    written = folder_.Sync();
  }
  if (!written) {
    return written;
  }
  // Commit appends its lines through this writer.
  Result<FileWriter> writer = folder_.OpenToAppend(kJournalName);
  if (!writer) {
    return writer.Error();
  }
  journal_.emplace(std::move(writer.Value()));
  return Done{};
}

std::optional<uint64_t>* SegmentStaging::SizeSlot(const Piece& piece) {
  auto& sizes = piece.kind == Piece::Kind::kSegment ? segmentSizes_ : initSizes_;
  // The vectors keep the sizes they were built with, so this bounds check needs no lock.
  return piece.index < sizes.size() ? &sizes[piece.index] : nullptr;
}

std::optional<uint64_t> SegmentStaging::FinishedSize(const Piece& piece) const {
  std::lock_guard lock(mutex_);
  const auto& sizes = piece.kind == Piece::Kind::kSegment ? segmentSizes_ : initSizes_;
  return piece.index < sizes.size() ? sizes[piece.index] : std::nullopt;
}

std::string SegmentStaging::PieceName(const Piece& piece) {
  // Segment 12 is "segment-12" and init 0 is "init-0"; their temporary files add ".tmp".
  return (piece.kind == Piece::Kind::kSegment ? "segment-" : "init-") + std::to_string(piece.index);
}

std::string SegmentStaging::TemporaryName(const Piece& piece) {
  return PieceName(piece) + ".tmp";
}

Result<FileWriter> SegmentStaging::CreateTemporary(const Piece& piece) const {
  return folder_.CreateFile(TemporaryName(piece));
}

Status SegmentStaging::Commit(const Piece& piece, uint64_t size) {
  const FinishedPiece finished{piece, size};
  return Commit(std::span(&finished, 1));
}

Status SegmentStaging::Commit(std::span<const FinishedPiece> pieces) {
  std::string lines;
  for (const FinishedPiece& finished : pieces) {
    // If a piece fails here, the pieces renamed before it are not journalled, so a rerun fetches
    // them again.
    if (SizeSlot(finished.piece) == nullptr) {
      return RefusedError("no such piece in " + folder_.Path().string());
    }
    if (Status renamed = folder_.Rename(TemporaryName(finished.piece), PieceName(finished.piece));
        !renamed) {
      return renamed;
    }
    lines += JournalLine(finished.piece, finished.size);
  }
  // Syncing the folder makes the renames durable before the journal names the files.
  if (Status synced = folder_.Sync(); !synced) {
    return synced;
  }
  // mutex_ serialises appends from concurrent Commit calls and guards the slots that waiters read.
  std::lock_guard lock(mutex_);
  Status written = journal_->Write(lines);
  if (written) {
    written = journal_->Sync();
  }
  // Sizes are recorded and waiters woken only after the journal lines are synced.
  if (written) {
    for (const FinishedPiece& finished : pieces) {
      *SizeSlot(finished.piece) = finished.size;
    }
    finished_.notify_all();
  }
  return written;
}

std::optional<uint64_t> SegmentStaging::AwaitFinished(const Piece& piece) const {
  const auto& sizes = piece.kind == Piece::Kind::kSegment ? segmentSizes_ : initSizes_;
  if (piece.index >= sizes.size()) {
    return std::nullopt;
  }
  std::unique_lock lock(mutex_);
  // A piece that finished before the staging was abandoned still gives its size; otherwise the
  // wait ends with null.
  finished_.wait(lock, [&] { return sizes[piece.index].has_value() || Abandoned(); });
  return sizes[piece.index];
}

void SegmentStaging::Abandon() {
  {
    std::lock_guard lock(mutex_);
    // Set under mutex_ so that a waiter cannot test the predicate, miss the flag and then sleep
    // through the notify.
    abandoned_.store(true, std::memory_order_release);
  }
  finished_.notify_all();
}

}  // namespace ch
