/*
 * Reads the wait a server asks for: LastHeaderValue picks the last Retry-After value. SecondsOf
 * reads it as a count of seconds or, failing that, as a date through curl_getdate.
 */
#include "retry_after.h"

#include <curl/curl.h>

#include <charconv>
#include <ctime>
#include <string>

#include "response_headers.h"

namespace ch {
namespace {

int SecondsOf(std::string_view value) {
  int seconds = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // "120" gives 120. "12a" and "-5" fall through to the date parse.
  if (error == std::errc() && end == value.data() + value.size() && seconds >= 0) {
    return seconds;
  }
  const time_t when = curl_getdate(std::string(value).c_str(), nullptr);
  if (when == -1) {
    return -1;
  }
  const time_t now = std::time(nullptr);
  return when > now ? static_cast<int>(when - now) : 0;
}

}  // namespace

int RetryAfterSeconds(std::string_view headerBlock) {
  const std::optional<std::string_view> value = LastHeaderValue(headerBlock, "Retry-After");
  return value ? SecondsOf(*value) : -1;
}

}  // namespace ch
