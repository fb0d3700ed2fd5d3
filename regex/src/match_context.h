// The limits every search runs under, and the JIT stack it runs on.
#pragma once

#include <cstddef>

#include "pcre2_holders.h"

namespace ch {

// Engine steps one search may take over a subject of `subjectLength` bytes: room for a lazy
// ".*?" to pass over the whole subject a few times, and a firm end for runaway backtracking.
uint32_t MatchLimitFor(std::size_t subjectLength);

// The calling thread's match context, with its own JIT stack (up to 1 MiB) and the limits for a
// subject of `subjectLength` bytes. Valid until the thread ends; null only when PCRE2 could not
// allocate it, in which case PCRE2's defaults apply.
pcre2_match_context* ThreadMatchContext(std::size_t subjectLength);

}  // namespace ch
