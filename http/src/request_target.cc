#include "request_target.h"

#include <string>
#include <string_view>

#include "url_split.h"

namespace ch {
namespace {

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

UrlHandle MakeRequestUrl(const Text& url, std::string* refusal) {
  const auto refuse = [refusal](const char* why) {
    if (refusal != nullptr) {
      *refusal = why;
    }
    return nullptr;
  };
  if (HoldsLineBreakOrNul(url.View())) {
    return refuse("a line break or NUL byte in the address");
  }
  const UrlSplit split = SplitUrl(url);
  // Browsers and libcurl read "http://a:1@b/" as user information for host b, while the host
  // part here would be "a"; such an address is sent nowhere rather than somewhere unexpected.
  if (FindText(split.hostAndPort, "@") != -1) {
    return refuse("user information in the address");
  }
  int port = split.port;
  if (port == 0) {
    port = split.https ? kHttpsPort : kHttpPort;
  }
  UrlHandle target(curl_url());
  if (target == nullptr || port < 0 || port > kHighestPort ||
      !SetPart(target.get(), CURLUPART_SCHEME, split.https ? "https" : "http") ||
      !SetPart(target.get(), CURLUPART_HOST, split.host.ToStdString()) ||
      !SetPart(target.get(), CURLUPART_PORT, std::to_string(port)) ||
      !SetObjectName(target.get(), split.path.View())) {
    return refuse("not a valid host, port or path");
  }
  return target;
}

}  // namespace ch
