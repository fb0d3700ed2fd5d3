// Room for a response body before its bytes arrive.
#pragma once

#include <curl/curl.h>

#include "text/text.h"

namespace ch {

// Reserves room in the empty `body` for the `announcedLength` bytes a response announced (none
// when it is unknown, -1, or 0; at most 64 MB, after which the body grows as it arrives).
void PrepareBodyBuffer(ByteSet& body, curl_off_t announcedLength);

}  // namespace ch
