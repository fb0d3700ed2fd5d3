#include "http/url_resolve.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "curl_handles.h"

namespace ch {
namespace {

struct CurlStringRelease {
  void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringRelease>;

std::optional<std::string> GetPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  CurlString holder(text);
  return std::string(text);
}

bool IsWebScheme(CURLU* url) {
  const std::optional<std::string> scheme = GetPart(url, CURLUPART_SCHEME);
  return scheme && (*scheme == "http" || *scheme == "https");
}

bool SetUrl(CURLU* url, std::string_view text) {
  // curl_url_set takes a zero-terminated string; an embedded NUL must not cut the text short.
  if (text.find('\0') != std::string_view::npos) {
    return false;
  }
  return curl_url_set(url, CURLUPART_URL, std::string(text).c_str(), 0) == CURLUE_OK;
}

}  // namespace

std::optional<std::string> ResolveUrl(std::string_view base, std::string_view reference) {
  UrlHandle url(curl_url());
  if (!url || !SetUrl(url.get(), base) || !IsWebScheme(url.get())) {
    return std::nullopt;
  }
  // An empty reference and a fragment alone keep the base's path and query (RFC 3986 5.2.2);
  // libcurl would resolve them against the base's directory instead.
  if (reference.empty() || reference.front() == '#') {
    std::optional<std::string> resolved = GetPart(url.get(), CURLUPART_URL);
    if (!resolved) {
      return std::nullopt;
    }
    resolved->erase(std::min(resolved->find('#'), resolved->size()));
    return *resolved + std::string(reference);
  }
  if (!SetUrl(url.get(), reference) || !IsWebScheme(url.get())) {
    return std::nullopt;
  }
  return GetPart(url.get(), CURLUPART_URL);
}

}  // namespace ch
