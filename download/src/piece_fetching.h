// Fetching the missing pieces of an HLS lesson into its staging folder, N at a time: each piece's
// bytes are decrypted as they arrive (when a key applies), written to the piece's temporary file,
// synced and committed to the journal when the transfer is complete.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aes_cbc_decryptor.h"
#include "lesson_run.h"
#include "piece_committer.h"
#include "segment_staging.h"

namespace ch {

struct PieceJob {
  Piece piece;
  std::string url;
  std::optional<FetchOrder::Range> range;
  int32_t keyIndex = -1;             // into MediaPlaylist::keys; -1: not encrypted
  const std::string* key = nullptr;  // the 16 key bytes of `keyIndex`, once fetched
  AesIv iv{};
};

// Runs the jobs through the fetcher; the first failure (other than a cancel) stops the rest.
// The fetcher gets them a window at a time, so that a playlist of a million segments costs no
// order per segment on top of its job.
Status FetchPieces(LessonRun& run, SegmentStaging& staging, const std::vector<PieceJob>& jobs);

}  // namespace ch
