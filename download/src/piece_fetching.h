// Fetching the missing pieces of an HLS lesson into its staging folder, N at a time: each piece's
// bytes are decrypted as they arrive (when a key applies), written to the piece's temporary file,
// synced and committed to the journal when the transfer is complete.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "aes_cbc_decryptor.h"
#include "lesson_run.h"
#include "segment_staging.h"

namespace ch {

struct PieceJob {
  Piece piece;
  FetchOrder order;
  const std::string* key = nullptr;  // the 16 key bytes; null: not encrypted
  AesIv iv{};
};

// Runs the jobs through the fetcher; the first failure (other than a cancel) stops the rest.
Status FetchPieces(LessonRun& run, SegmentStaging& staging, const std::vector<PieceJob>& jobs);

}  // namespace ch
