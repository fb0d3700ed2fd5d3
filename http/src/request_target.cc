#include "request_target.h"

#include <string>
#include <string_view>

#include "http/url_parts.h"

namespace ch {
namespace {

constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;
constexpr int kHighestPort = 65535;

// Such an address would be copied into the Referer line and split the request.
bool HoldsLineBreakOrNul(std::string_view url) {
  return url.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool NeedsEscape(unsigned char byte) {
  return byte <= 0x20 || byte >= 0x7f;
}

// The bytes a request line cannot carry as they are, as %XX.
std::string EscapeForRequestLine(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (unsigned char byte : text) {
    if (NeedsEscape(byte)) {
      escaped += '%';
      escaped += kHexDigits[byte >> 4];
      escaped += kHexDigits[byte & 0x0f];
    } else {
      escaped += static_cast<char>(byte);
    }
  }
  return escaped;
}

bool SetPart(CURLU* url, CURLUPart part, const std::string& value) {
  return curl_url_set(url, part, value.c_str(), 0) == CURLUE_OK;
}

// Path and query of the object name; a fragment names a place within the page and is never sent.
bool SetObjectName(CURLU* url, std::string_view objectName) {
  objectName = objectName.substr(0, objectName.find('#'));
  const std::size_t queryMark = objectName.find('?');
  if (!SetPart(url, CURLUPART_PATH, EscapeForRequestLine(objectName.substr(0, queryMark)))) {
    return false;
  }
  if (queryMark == std::string_view::npos || queryMark + 1 == objectName.size()) {
    return true;
  }
  return SetPart(url, CURLUPART_QUERY, EscapeForRequestLine(objectName.substr(queryMark + 1)));
}

}  // namespace

bool IsHttpsAddress(const Text& url) {
  return LowerText(TextLeft(url, 5)) == Text("https");
}

UrlHandle MakeRequestUrl(const Text& url) {
  if (HoldsLineBreakOrNul(url.View())) {
    return nullptr;
  }
  const bool https = IsHttpsAddress(url);
  int port = UrlPort(url);
  if (port == 0) {
    port = https ? kHttpsPort : kHttpPort;
  }
  UrlHandle target(curl_url());
  if (target == nullptr || port < 0 || port > kHighestPort ||
      !SetPart(target.get(), CURLUPART_SCHEME, https ? "https" : "http") ||
      !SetPart(target.get(), CURLUPART_HOST, UrlHost(url).ToStdString()) ||
      !SetPart(target.get(), CURLUPART_PORT, std::to_string(port)) ||
      !SetObjectName(target.get(), UrlPath(url).View())) {
    return nullptr;
  }
  return target;
}

}  // namespace ch
