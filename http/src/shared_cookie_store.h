// The cookie store that requests share unless they bring a cookie text of their own.
#pragma once

#include <curl/curl.h>

namespace ch {

// The in-memory cookie store that every request without a cookie text of its own reads and
// writes, whatever its thread; null when libcurl could not make it. Makes it on first use.
CURLSH* SharedCookieStore();

}  // namespace ch
