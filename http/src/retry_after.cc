#include "retry_after.h"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <ctime>
#include <string>

namespace ch {
namespace {

constexpr std::string_view kName = "retry-after:";

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool StartsWithName(std::string_view line) {
  if (line.size() < kName.size()) {
    return false;
  }
  for (std::size_t i = 0; i < kName.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != kName[i]) {
      return false;
    }
  }
  return true;
}

int SecondsOf(std::string_view value) {
  int seconds = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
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
  int seconds = -1;
  while (!headerBlock.empty()) {
    const std::size_t end = headerBlock.find('\n');
    const std::string_view line = headerBlock.substr(0, end);
    if (StartsWithName(line)) {
      seconds = SecondsOf(Trimmed(line.substr(kName.size())));
    }
    headerBlock.remove_prefix(end == std::string_view::npos ? headerBlock.size() : end + 1);
  }
  return seconds;
}

}  // namespace ch
