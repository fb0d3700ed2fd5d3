/*
 * Splits the playlist's segments into parts and maps each part's file numbers onto staged pieces;
 * file 0 is the initialisation section when the part has one. Sizes are read by waiting on the
 * staging.
 */
#include "staged_parts.h"

namespace ch {

StagedParts::StagedParts(const MediaPlaylist& playlist, const SegmentStaging& staging,
                         const DownloadCancel& cancel)
    : staging_(staging), cancel_(cancel) {
  const std::vector<MediaSegment>& segments = playlist.segments;
  for (size_t i = 0; i < segments.size(); ++i) {
    // For example, segments with discontinuity counts 0, 0, 1 and the same init form the parts [0,
    // 2) and [2, 3).
    const bool startsPart = i == 0 ||
                            segments[i].discontinuityCount != segments[i - 1].discontinuityCount ||
                            segments[i].initIndex != segments[i - 1].initIndex;
    if (startsPart) {
      parts_.push_back({i, i, segments[i].initIndex});
    }
    // Segment 0 always starts a part, so back() is never taken on an empty list.
    parts_.back().endSegment = i + 1;
  }
}

size_t StagedParts::FileCount(size_t part) const {
  const Part& p = parts_[part];
  // A part with an init and segments 4 to 6 (end 7) has four files.
  return (p.initIndex >= 0 ? 1 : 0) + p.endSegment - p.firstSegment;
}

Piece StagedParts::PieceAt(size_t part, size_t file) const {
  const Part& p = parts_[part];
  if (p.initIndex >= 0) {
    if (file == 0) {
      return {Piece::Kind::kInit, static_cast<size_t>(p.initIndex)};
    }
    --file;
  }
  return {Piece::Kind::kSegment, p.firstSegment + file};
}

Result<FileDescriptor> StagedParts::OpenFile(size_t part, size_t file) const {
  return staging_.Files().OpenToRead(SegmentStaging::PieceName(PieceAt(part, file)));
}

std::optional<int64_t> StagedParts::AwaitSize(size_t part, size_t file) {
  const std::optional<uint64_t> size = staging_.AwaitFinished(PieceAt(part, file));
  // Null when the staging is abandoned before the piece finishes, or when the piece lies past the
  // staging's counts.
  return size ? std::optional<int64_t>(static_cast<int64_t>(*size)) : std::nullopt;
}

bool StagedParts::Complete(size_t part) const {
  for (size_t file = 0; file < FileCount(part); ++file) {
    if (!staging_.FinishedSize(PieceAt(part, file))) {
      return false;
    }
  }
  return true;
}

}  // namespace ch
