// The hosts that could not be reached lately, remembered for the whole process.
//
// A course on a dead host would otherwise wait out the connect time-out once per lesson; once
// remembered, every request to the same host and port fails at once with the reason of the
// first failure, until the memory lapses.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

#include "http/page_outcome.h"

namespace ch {

// The place a request to `url` connects to: "host:port", or "proxy " and the proxy's address.
std::string ConnectionKey(CURLU* url, const std::string& proxy);
// The same for an address in text; "" when it cannot be read.
std::string ConnectionKey(const std::string& url, const std::string& proxy);

// Remembers `key` as unreachable for `seconds` with `outcome` as the reason; 0 seconds: nothing.
void RememberUnreachable(const std::string& key, const PageOutcome& outcome, int seconds);

// The remembered reason when `key` is remembered and its memory has not lapsed.
std::optional<PageOutcome> RecentlyUnreachable(const std::string& key);

// Forgets every remembered host (http/page_access.h makes this public).
void ForgetUnreachableHosts();

// True for the failures that say the host itself cannot be reached, as opposed to one request
// that went wrong.
bool MeansUnreachable(PageFailure failure);

}  // namespace ch
