/*
 * Reads the port and the path of a URL through SplitUrl.
 */
#include "http/url_parts.h"

#include "url_split.h"

namespace ch {

int UrlPort(const Text& url) {
  return SplitUrl(url).port;
}

Text UrlPath(const Text& url) {
  return SplitUrl(url).path;
}

}  // namespace ch
