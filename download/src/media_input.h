// Opening downloaded bytes with libavformat, and only as the containers the download expects:
// the demuxer and protocol whitelists keep any demuxer that reads other files or addresses (an
// HLS or concat list, say) from ever running on what a server sent.
#pragma once

#include <memory>
#include <string>

#include "av_holders.h"
#include "concatenated_input.h"
#include "download/result.h"
#include "part_files.h"

namespace ch {

enum class MediaSource {
  kSegment,  // a staged HLS piece: MPEG-TS, fragmented MP4, AAC or MP3
  kFile,     // a plain media file: those, FLV and Matroska too
};

// One part's files open as one input.
struct OpenInput {
  ConcatenatedFiles files;
  IoContext io;
  InputContext input;
};

// Opens part `part` of `files`; with `streamInfo`, also reads enough to know every stream's
// codec parameters (which a remux needs); without, packets come as the container holds them. A
// container outside the whitelist fails as data loss.
Result<std::unique_ptr<OpenInput>> OpenMediaInput(PartFiles& files, size_t part, MediaSource source,
                                                  bool streamInfo);

// The failure for libav's error code: kCancelled for a stopped reading, else data loss.
Failure AvReadFailure(const std::string& what, int error);

}  // namespace ch
