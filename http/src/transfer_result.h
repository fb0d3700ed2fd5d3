// What the end of a libcurl transfer means, in the words callers are given.
#pragma once

#include <curl/curl.h>

#include "http/page_outcome.h"

namespace ch {

// What the transfer's own callbacks ended it for.
struct EndedByReceiver {
  bool tooLarge = false;
  bool sinkRefused = false;
  bool silent = false;  // no byte came for the stall time
  bool slow = false;    // bytes came slower than the low-speed floor for the stall time
};

// The outcome of a transfer of `easy` that ended with `result`; `errorText` is libcurl's error
// buffer for it.
PageOutcome ResultOutcome(CURL* easy, CURLcode result, const char* errorText,
                          EndedByReceiver endedBy);

}  // namespace ch
