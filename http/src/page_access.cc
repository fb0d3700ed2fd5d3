/*
 * The once flag lets only the first call run libcurl's global set-up; concurrent callers wait for
 * it to finish.
 */
#include "http/page_access.h"

#include <curl/curl.h>

#include <mutex>

namespace ch {

void InitializePageAccess() {
  static std::once_flag initialized;
  std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace ch
