/*
 * Reads response headers. HeaderBlockCollector is fed curl's header lines one at a time and keeps
 * only the block of the latest response. LastHeaderValue finds a header's last value in such a
 * block. WriteSetCookieUniformly and then CollectCookies turn the block into a cookie text.
 * CollectCookies matches "Set-Cookie" in exact case, so the rewrite must run first.
 */
#include "response_headers.h"

#include <strings.h>

#include "http/url_parts.h"
#include "text/text_array.h"

namespace ch {
namespace {

constexpr char kSetCookie[] = "Set-Cookie";
constexpr char kSetCookieName[] = "Set-Cookie:";
constexpr char kSeparator[] = "; ";

// "Date: x\r\n" becomes "Date: x", and a bare "\r\n" becomes the empty line that ends a block.
std::string_view WithoutLineBreak(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

bool IsStatusLine(std::string_view line) {
  return line.substr(0, 5) == "HTTP/";
}

// "Set-Cookie: a=1; Path=/" gives "a=1", and "Set-Cookie: a=1" also gives "a=1".
Text CookieItem(const Text& line) {
  if (FindText(line, ";") != -1) {
    return TrimText(TextBetweenQuoted(line, kSetCookieName, ";"));
  }
  return TrimText(ReplaceText(line, kSetCookieName, Text(), std::nullopt, std::nullopt, false));
}

}  // namespace

void HeaderBlockCollector::AddLine(std::string_view line) {
  line = WithoutLineBreak(line);
  // After a 301 block has been completed, the next status line clears it, so only the final
  // answer's block remains.
  if (IsStatusLine(line) && (complete_ || block_.empty())) {
    block_.clear();
    complete_ = false;
  }
  if (complete_) {
    return;  // trailers after a chunked body belong to no header block
  }
  block_.append(line);
  block_.append("\r\n");
  complete_ = line.empty();
}

// "HTTP/1.1 100 Continue" has '1' after its first space and is interim. "HTTP/2 200" is final.
bool HeaderBlockCollector::FinalBlockComplete() const {
  // The status code follows the first space of the status line.
  const std::size_t space = block_.find(' ');
  return complete_ && space != std::string::npos && block_.compare(space + 1, 1, "1") != 0;
}

std::optional<std::string_view> LastHeaderValue(std::string_view headerBlock,
                                                std::string_view name) {
  std::optional<std::string_view> value;
  while (!headerBlock.empty()) {
    // Lines end at LF. A CR left before it is trimmed off the value below.
    const std::size_t end = headerBlock.find('\n');
    const std::string_view line = headerBlock.substr(0, end);
    if (line.size() > name.size() && line[name.size()] == ':' &&
        strncasecmp(line.data(), name.data(), name.size()) == 0) {
      std::string_view found = line.substr(name.size() + 1);
      while (!found.empty() && (found.front() == ' ' || found.front() == '\t')) {
        found.remove_prefix(1);
      }
      while (!found.empty() &&
             (found.back() == ' ' || found.back() == '\t' || found.back() == '\r')) {
        found.remove_suffix(1);
      }
      // Each later match overwrites the value, so the last line wins. The view points into
      // headerBlock, which must outlive it.
      value = found;
    }
    headerBlock.remove_prefix(end == std::string_view::npos ? headerBlock.size() : end + 1);
  }
  return value;
}

Text WriteSetCookieUniformly(const Text& headers) {
  return ReplaceText(headers, kSetCookie, Text(kSetCookie), std::nullopt, std::nullopt, false);
}

Text CollectCookies(const Text& headers) {
  const TextArray lines = SplitText(headers, Text("\r\n"));
  Text cookies = Text::Present("");
  for (int number = 1; number <= lines.Size(); ++number) {
    const Text& line = lines.At(number);
    if (FindText(line, kSetCookie) != -1) {
      cookies.Append(CookieItem(line).View());
      cookies.Append(kSeparator);
    }
  }
  // Drops the separator after the last item: "a=1; b=2; " becomes "a=1; b=2".
  return TextLeft(cookies, TextLength(cookies) - 2);
}

}  // namespace ch
