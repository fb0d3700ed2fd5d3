/*
 * Builds the header lines a request sends. ChooseAgent takes the agent from the caller's text
 * before CompleteHeaders appends the default Accept, Referer, Accept-Language and Content-Type
 * lines and the cookie line. MakeHeaderList then splits the completed text into curl's list: it
 * rewrites empty-valued lines so curl still sends them, and adds bare "Name:" entries, which make
 * curl drop its own Accept, Content-Type or Expect line.
 */
#include "request_headers.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "http/header_value.h"
#include "http/url_parts.h"

namespace ch {
namespace {

constexpr char kDefaultAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr char kAgentName[] = "User-Agent:";
// Header lines that curl would otherwise add by itself.
constexpr std::string_view kCurlOwnHeaders[] = {"Accept", "Content-Type", "Expect"};

// Splits at every CR or LF and drops empty pieces, so "a\r\nb" gives "a" and "b": the empty piece
// between CR and LF is skipped.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // The min turns npos into the text's size, so a last line with no break is taken whole.
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    if (end > 0) {
      lines.push_back(text.substr(0, end));
    }
    // The min keeps a last line with no break from removing one byte past the end.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// Without a break, find_first_of gives npos and substr keeps the whole text.
Text FirstLine(const Text& text) {
  const std::string_view bytes = text.View();
  return TrimText(Text(bytes.substr(0, bytes.find_first_of("\r\n"))));
}

// Returns the value of the first line that holds the name anywhere in it, searched in any letter
// case.
Text AgentLineValue(const Text& extraHeaders) {
  for (std::string_view line : SplitLines(extraHeaders.View())) {
    if (FindText(Text(line), kAgentName, std::nullopt, true) != -1) {
      return HeaderValue(Text(line));
    }
  }
  return Text();
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// curl drops a "Name:" line with nothing after the colon; written "Name;" it is sent as "Name:".
std::string AsCurlTakesIt(std::string_view line) {
  // colon > 0 leaves a line that starts with a colon unchanged. "X-Empty:  " becomes "X-Empty;",
  // while "X-A: 1" stays as written.
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0 && IsBlank(line.substr(colon + 1))) {
    return std::string(line.substr(0, colon)) + ';';
  }
  return std::string(line);
}

// The name must be followed directly by ':' or ';' and is compared in any letter case. So "accept;
// x" counts for "Accept", but "Accept-Language: x" does not, because its byte after "Accept" is
// '-'.
bool HasLineNamed(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(), [name](const std::string& line) {
    return line.size() > name.size() && (line[name.size()] == ':' || line[name.size()] == ';') &&
           std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  });
}

void AppendIfMissing(Text& headers, const char* name, std::string_view line) {
  // The search is in exact case and spans the whole text, so the name found inside another line's
  // value also counts as present.
  if (FindText(headers, name) == -1) {
    headers.Append(line);
  }
}

}  // namespace

Text ChooseAgent(const Text& extraHeaders) {
  if (FindText(extraHeaders, kAgentName, std::nullopt, true) == -1) {
    return kDefaultAgent;
  }
  // When this is empty, the name was found by the case-blind test above but gave no value here.
  Text agent = TrimText(TextBetweenQuoted(extraHeaders, kAgentName, "\r\n"));
  if (TextLength(agent) == 0) {
    // Reached when the line is the last one, is written in another letter case or is empty.
    agent = AgentLineValue(extraHeaders);
  }
  // Cuts at any CR or LF still in the value, so the agent never spans more than one header line.
  agent = FirstLine(agent);
  return TextLength(agent) == 0 ? Text(kDefaultAgent) : agent;
}

namespace {

// The address as the Referer carries it: control bytes would end or corrupt the header line (the
// request line escapes them too), so they go as %xx; every other byte as written.
std::string RefererValue(std::string_view url) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string value;
  value.reserve(url.size());
  for (const unsigned char byte : url) {
    // Byte 0x0a becomes "%0a", and DEL becomes "%7f".
    if (byte < 0x20 || byte == 0x7f) {
      value += '%';
      value += kHexDigits[byte >> 4];
      value += kHexDigits[byte & 0x0f];
    } else {
      value += static_cast<char>(byte);
    }
  }
  return value;
}

}  // namespace

void CompleteHeaders(Text& headers, const Text& url, const std::optional<Text>& cookies) {
  // An empty text gets no leading "\r\n". SplitLines would drop the empty piece either way.
  if (TextLength(headers) == 0) {
    headers = "Accept: */*";
  } else {
    AppendIfMissing(headers, "Accept:", "\r\nAccept: */*");
  }
  if (FindText(headers, "Referer:") == -1) {
    headers.Append("\r\nReferer: ");
    headers.Append(RefererValue(url.View()));
  }
  AppendIfMissing(headers, "Accept-Language:", "\r\nAccept-Language: zh-cn");
  AppendIfMissing(headers, "Content-Type:", "\r\nContent-Type: application/x-www-form-urlencoded");
  // A cookie text that is given but empty adds no line. RequestPage has already refused a cookie
  // text that holds a line break.
  if (cookies.has_value() && TextLength(*cookies) > 0) {
    headers.Append("\r\nCookie: ");
    headers.Append(cookies->View());
  }
}

HeaderList MakeHeaderList(const Text& completedHeaders) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitLines(completedHeaders.View())) {
    lines.push_back(AsCurlTakesIt(line));
  }
  for (std::string_view name : kCurlOwnHeaders) {
    // These entries skip AsCurlTakesIt, so they stay "Name:" and curl reads them as removals of
    // its own line, not as lines to send.
    if (!HasLineNamed(lines, name)) {
      lines.push_back(std::string(name) + ':');
    }
  }
  HeaderList list;
  for (const std::string& line : lines) {
    list.Append(line.c_str());
  }
  return list;
}

}  // namespace ch
