/*
 * ReadHeaderValues splits a header block on CRLF and fills four ResponseHead fields from the
 * headers it recognises. A header that appears more than once keeps its last value.
 */
#include <strings.h>

#include "download/segment_fetcher.h"

namespace ch {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// Stores the value of `line` in `slot` when the line is the header `name`.
void Take(std::string_view line, std::string_view name, std::string& slot) {
  // The name match ignores case, and the colon must follow the name directly: "etag: x" matches,
  // while "ETag : x" and "ETags: x" do not. Spaces and tabs around the value are trimmed.
  if (line.size() > name.size() && line[name.size()] == ':' &&
      strncasecmp(line.data(), name.data(), name.size()) == 0) {
    slot = std::string(Trimmed(line.substr(name.size() + 1)));
  }
}

}  // namespace

void ReadHeaderValues(std::string_view headerBlock, ResponseHead& head) {
  for (size_t start = 0; start < headerBlock.size();) {
    size_t end = headerBlock.find("\r\n", start);
    end = end == std::string_view::npos ? headerBlock.size() : end;
    const std::string_view line = headerBlock.substr(start, end - start);
    // Skips the CRLF. A last line without one ends the loop.
    start = end + 2;
    Take(line, "Content-Range", head.contentRange);
    Take(line, "Content-Encoding", head.contentEncoding);
    Take(line, "ETag", head.etag);
    Take(line, "Last-Modified", head.lastModified);
  }
}

}  // namespace ch
