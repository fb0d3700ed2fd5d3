// What the download's sinks are told of an answer that the transfer batch got.
#pragma once

#include "download/segment_fetcher.h"
#include "http/transfer_batch.h"

namespace ch {

// The head of an answer whose body is about to come.
ResponseHead HeadOf(const BatchAnswerHead& answer);
// The head of an answer that came without a body (a 304, a 416, an error status).
ResponseHead HeadOfBodiless(const BatchResult& result);

}  // namespace ch
