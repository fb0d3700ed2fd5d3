// The parts of an HLS lesson as its staging folder holds them, read while the segments are still
// being fetched: consecutive segments of one timeline and one initialisation section make one
// part, and each file is waited for until the staging has it.
#pragma once

#include <vector>

#include "download/hls_playlist.h"
#include "part_files.h"
#include "segment_staging.h"

namespace ch {

class StagedParts : public PartFiles {
 public:
  // Read until the staging is abandoned or `cancel` comes.
  StagedParts(const MediaPlaylist& playlist, const SegmentStaging& staging,
              const DownloadCancel& cancel);

  size_t PartCount() const override { return parts_.size(); }
  size_t FileCount(size_t part) const override;
  Result<FileDescriptor> OpenFile(size_t part, size_t file) const override;
  std::optional<int64_t> AwaitSize(size_t part, size_t file) override;
  bool Complete(size_t part) const override;
  bool Stopped() const override { return staging_.Abandoned() || cancel_.IsCancelled(); }

 private:
  struct Part {
    size_t firstSegment = 0;
    size_t endSegment = 0;
    int32_t initIndex = -1;  // -1: none
  };
  Piece PieceAt(size_t part, size_t file) const;

  const SegmentStaging& staging_;
  const DownloadCancel& cancel_;
  std::vector<Part> parts_;
};

}  // namespace ch
