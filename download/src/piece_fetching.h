// Fetching the missing pieces of an HLS lesson into its staging folder, N at a time, in rounds:
// a round runs every piece still missing through the fetcher; a piece that ends well goes to the
// committer; one whose failure may pass waits for the next round, after the retry policy's
// pause; the first failure that stays ends the rounds.
#pragma once

#include <span>

#include "lesson_run.h"
#include "piece_sink.h"
#include "segment_size_bound.h"
#include "segment_staging.h"

namespace ch {

// The fetcher gets the jobs a window at a time, so that a playlist of a million segments costs
// no order per segment on top of its job.
Status FetchPieces(LessonRun& run, SegmentStaging& staging, SegmentSizeBound& sizes,
                   std::span<const PieceJob> jobs);

}  // namespace ch
