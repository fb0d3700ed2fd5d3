#include "segment_staging.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "download/lesson_file_name.h"

namespace ch {
namespace {

constexpr char kJournalName[] = "journal";
constexpr char kJournalFormat[] = "course-harvest staging 1";

std::string JournalHead(const StagingIdentity& identity) {
  return std::string(kJournalFormat) + "\nplaylist " + identity.playlistAddress + "\ndigest " +
         identity.segmentListDigest + "\n";
}

std::string JournalLine(const Piece& piece, uint64_t size) {
  return std::string(piece.kind == Piece::Kind::kSegment ? "segment " : "init ") +
         std::to_string(piece.index) + " " + std::to_string(size) + "\n";
}

// The journal's complete lines; a last line without its line feed was torn by a crash.
std::vector<std::string> CompleteLines(const std::filesystem::path& journal) {
  std::ifstream file(journal, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  const std::string content = text.str();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = content.find('\n'); end != std::string::npos; end = content.find('\n', start)) {
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::optional<uint64_t> FileSize(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(status.st_size);
}

}  // namespace

std::filesystem::path StagingFolderFor(const std::filesystem::path& finalPath) {
  return finalPath.parent_path() / DerivedFileName(".", finalPath.filename().string(), ".staging");
}

SegmentStaging::SegmentStaging(std::filesystem::path folder, size_t segmentCount, size_t initCount)
    : folder_(std::move(folder)), segmentSizes_(segmentCount), initSizes_(initCount) {}

Result<std::unique_ptr<SegmentStaging>> SegmentStaging::Open(const std::filesystem::path& folder,
                                                             const StagingIdentity& identity,
                                                             size_t segmentCount,
                                                             size_t initCount) {
  if (identity.playlistAddress.find('\n') != std::string::npos) {
    return Failure{"a playlist address with a line break cannot be journalled"};
  }
  std::unique_ptr<SegmentStaging> staging(new SegmentStaging(folder, segmentCount, initCount));
  bool belongs = false;
  staging->ReadJournal(identity, belongs);
  Status ready = belongs ? staging->RewriteJournal(identity) : staging->StartOver(identity);
  if (!ready) {
    return Failure{ready.Reason()};
  }
  return staging;
}

void SegmentStaging::ReadJournal(const StagingIdentity& identity, bool& belongs) {
  const std::vector<std::string> lines = CompleteLines(folder_ / kJournalName);
  std::istringstream head(JournalHead(identity));
  belongs = lines.size() >= 3;
  for (size_t i = 0; i < 3 && belongs; ++i) {
    std::string expected;
    std::getline(head, expected);
    belongs = lines[i] == expected;
  }
  for (size_t i = 3; belongs && i < lines.size(); ++i) {
    std::istringstream line(lines[i]);
    std::string kind;
    Piece piece;
    uint64_t size = 0;
    std::string rest;
    if (!(line >> kind >> piece.index >> size) || (line >> rest) ||
        (kind != "segment" && kind != "init")) {
      continue;  // not a line this journal writes
    }
    piece.kind = kind == "segment" ? Piece::Kind::kSegment : Piece::Kind::kInit;
    std::optional<uint64_t>* slot = SizeSlot(piece);
    if (slot != nullptr && FileSize(PiecePath(piece)) == size) {
      *slot = size;
    }
  }
}

Status SegmentStaging::StartOver(const StagingIdentity& identity) {
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
  if (error) {
    return Failure{"cannot remove " + folder_.string() + ": " + error.message()};
  }
  if (Status made = MakeFolder(folder_); !made) {
    return made;
  }
  for (auto& size : segmentSizes_) {
    size.reset();
  }
  for (auto& size : initSizes_) {
    size.reset();
  }
  return RewriteJournal(identity);
}

// Writes the head and the finished pieces afresh, which also drops a torn last line that a later
// append would otherwise run into.
Status SegmentStaging::RewriteJournal(const StagingIdentity& identity) {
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
  const std::filesystem::path journal = folder_ / kJournalName;
  const std::filesystem::path fresh = folder_ / "journal.tmp";
  if (Status written = WriteWholeFile(fresh, text); !written) {
    return written;
  }
  if (Status renamed = RenameFile(fresh, journal); !renamed) {
    return renamed;
  }
  Result<FileWriter> writer = FileWriter::Open(journal, FileWriter::Mode::kAppend);
  if (!writer) {
    return Failure{writer.Reason()};
  }
  journal_.emplace(std::move(writer.Value()));
  return Done{};
}

std::optional<uint64_t>* SegmentStaging::SizeSlot(const Piece& piece) {
  auto& sizes = piece.kind == Piece::Kind::kSegment ? segmentSizes_ : initSizes_;
  return piece.index < sizes.size() ? &sizes[piece.index] : nullptr;
}

std::optional<uint64_t> SegmentStaging::FinishedSize(const Piece& piece) const {
  std::lock_guard lock(mutex_);
  const auto& sizes = piece.kind == Piece::Kind::kSegment ? segmentSizes_ : initSizes_;
  return piece.index < sizes.size() ? sizes[piece.index] : std::nullopt;
}

std::filesystem::path SegmentStaging::PiecePath(const Piece& piece) const {
  return folder_ / ((piece.kind == Piece::Kind::kSegment ? "segment-" : "init-") +
                    std::to_string(piece.index));
}

std::filesystem::path SegmentStaging::TemporaryPath(const Piece& piece) const {
  std::filesystem::path path = PiecePath(piece);
  path += ".tmp";
  return path;
}

Status SegmentStaging::Commit(const Piece& piece, uint64_t size) {
  const FinishedPiece finished{piece, size};
  return Commit(std::span(&finished, 1));
}

Status SegmentStaging::Commit(std::span<const FinishedPiece> pieces) {
  std::string lines;
  for (const FinishedPiece& finished : pieces) {
    if (SizeSlot(finished.piece) == nullptr) {
      return Failure{"no such piece in " + folder_.string()};
    }
    if (rename(TemporaryPath(finished.piece).c_str(), PiecePath(finished.piece).c_str()) != 0) {
      return Failure{"cannot rename " + TemporaryPath(finished.piece).string() + " to " +
                     PiecePath(finished.piece).string() + ": " + std::strerror(errno)};
    }
    lines += JournalLine(finished.piece, finished.size);
  }
  if (Status synced = SyncFolder(folder_); !synced) {
    return synced;
  }
  std::lock_guard lock(mutex_);
  Status written = journal_->Write(lines);
  if (written) {
    written = journal_->Sync();
  }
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
  finished_.wait(lock, [&] { return sizes[piece.index].has_value() || Abandoned(); });
  return sizes[piece.index];
}

void SegmentStaging::Abandon() {
  {
    std::lock_guard lock(mutex_);
    abandoned_.store(true, std::memory_order_release);
  }
  finished_.notify_all();
}

Status SegmentStaging::Remove() {
  std::lock_guard lock(mutex_);
  journal_.reset();
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
  if (error) {
    return Failure{"cannot remove " + folder_.string() + ": " + error.message()};
  }
  return SyncFolder(folder_.parent_path());
}

}  // namespace ch
