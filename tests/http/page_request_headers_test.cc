// What a page request puts on the wire: the request line, the completed header lines, the body
// for each method, and the addresses that are refused before anything is sent. Nothing in this
// program sets a cookie, so the shared cookie store adds no line to what the server sees.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "http/header_value.h"
#include "http/page_request.h"
#include "recording_server.h"

namespace ch {
namespace {

// The agent curl sends when no caller line sets one.
constexpr char kDefaultAgentLine[] =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";
// Has no "\r\n" because it ends the completed text in most cases.
constexpr char kContentTypeLine[] = "Content-Type: application/x-www-form-urlencoded";

// The Host line names the server's own port.
std::string HostLine(const RecordingServer& server) {
  return "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
}

// Each "\r\n"-separated line of `completed` ended by "\r\n".
std::string AsHeadLines(const std::string& completed) {
  // Only the last line lacks its "\r\n", so one is appended at the end.
  return completed + "\r\n";
}

// Expects exactly one request; returns "" when there is none, so the comparisons that follow fail
// instead of indexing an empty list.
std::string OnlyRequest(const RecordingServer& server) {
  const std::vector<std::string> requests = server.Requests();
  EXPECT_EQ(requests.size(), 1u);
  return requests.empty() ? "" : requests.back();
}

struct CompletionCase {
  const char* name;
  const char* extraHeaders;
  std::optional<Text> cookies;
  // The completed header text; "{url}" stands for the address.
  std::string completed;
  // The User-Agent line curl adds for the agent; "" when the caller's lines hold one.
  std::string agentLine;
};

std::string WithUrl(std::string text, const std::string& url) {
  // Replaces only the first "{url}", whose length is 5; text without it comes back as it was.
  const std::size_t at = text.find("{url}");
  return at == std::string::npos ? text : text.replace(at, 5, url);
}

// The caller's lines come first, followed by each missing default in the order Accept, Referer
// (the address), Accept-Language, Content-Type. A lower-case "accept:" still gets Accept added,
// while "user-agent:" replaces the default agent. A non-empty cookie text adds its Cookie line
// last; an empty one adds nothing.
TEST(PageRequestHeaders, ServerSeesExactlyTheCompletedLines) {
  const std::string defaults =
      "Referer: {url}\r\nAccept-Language: zh-cn\r\n" + std::string(kContentTypeLine);
  const CompletionCase cases[] = {
      {"no lines of the caller's", "", std::nullopt, "Accept: */*\r\n" + defaults,
       kDefaultAgentLine},
      {"lower-case accept still gets Accept", "accept: text/html", std::nullopt,
       "accept: text/html\r\nAccept: */*\r\n" + defaults, kDefaultAgentLine},
      {"own agent and referer", "User-Agent: X\r\nReferer: r", std::nullopt,
       "User-Agent: X\r\nReferer: r\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n" +
           std::string(kContentTypeLine),
       ""},
      {"lower-case agent replaces the default", "user-agent: Y", std::nullopt,
       "user-agent: Y\r\nAccept: */*\r\n" + defaults, ""},
      {"agent named inside another line", "X-Orig-User-Agent: Z", std::nullopt,
       "X-Orig-User-Agent: Z\r\nAccept: */*\r\n" + defaults, "User-Agent: Z\r\n"},
      {"every default present", "Accept: a\r\nReferer: b\r\nAccept-Language: c\r\nContent-Type: d",
       std::nullopt, "Accept: a\r\nReferer: b\r\nAccept-Language: c\r\nContent-Type: d",
       kDefaultAgentLine},
      {"cookies given", "", Text("a=1; b=2"), "Accept: */*\r\n" + defaults + "\r\nCookie: a=1; b=2",
       kDefaultAgentLine},
      {"cookies given empty", "", Text(""), "Accept: */*\r\n" + defaults, kDefaultAgentLine},
      {"a line without a value", "X-Empty:", std::nullopt, "X-Empty:\r\nAccept: */*\r\n" + defaults,
       kDefaultAgentLine},
  };
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServer server;
    PageRequest request;
    request.url = Text(server.Url("/page?k=v"));
    request.extraHeaders = c.extraHeaders;
    request.cookies = c.cookies;
    EXPECT_EQ(RequestPage(request).View(), "ok");
    const std::string completed = WithUrl(c.completed, server.Url("/page?k=v"));
    EXPECT_EQ(request.extraHeaders.View(), completed);
    // On the wire come the request line, then Host, then the agent line, then the completed lines
    // and the blank line that ends the head.
    EXPECT_EQ(OnlyRequest(server), "GET /page?k=v HTTP/1.1\r\n" + HostLine(server) + c.agentLine +
                                       AsHeadLines(completed) + "\r\n");
  }
}

// The request line keeps the path's letter case and drops the "#Top" fragment and any missing
// scheme. The Referer holds the address exactly as passed in each of these cases. Spaces and high
// bytes in the request line become lower-case %xx escapes.
TEST(PageRequestHeaders, RefererCarriesTheAddressAsWritten) {
  RecordingServer server;
  const std::string port = std::to_string(server.Port());
  const struct {
    const char* name;
    std::string url;
    const char* requestLine;
  } cases[] = {
      {"scheme and path in capitals", "HTTP://127.0.0.1:" + port + "/Path/X?Q=1#Top",
       "GET /Path/X?Q=1 HTTP/1.1"},
      {"no scheme", "127.0.0.1:" + port + "/x?y=1", "GET /x?y=1 HTTP/1.1"},
      {"no path", "http://127.0.0.1:" + port, "GET / HTTP/1.1"},
      {"spaces and GBK bytes escaped", "http://127.0.0.1:" + port + "/a b/\xbf\xce?q=1 2",
       "GET /a%20b/%bf%ce?q=1%202 HTTP/1.1"},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FetchPageText(Text(c.url)).View(), "ok");
    const std::vector<std::string> requests = server.Requests();
    // seen counts the requests, so each case must add exactly one.
    ASSERT_EQ(requests.size(), ++seen);
    const std::string& head = requests.back();
    EXPECT_EQ(head.substr(0, head.find("\r\n")), c.requestLine);
    EXPECT_NE(head.find("\r\nReferer: " + c.url + "\r\n"), std::string::npos) << head;
  }
}

struct MethodCase {
  const char* name;
  int method;
  const char* postText;
  const char* postBytes;
  // What the server sees after the header lines, and `postBytes` afterwards.
  const char* requestLineStart;
  const char* contentLengthAndBody;
  const char* postBytesAfter;
};

TEST(PageRequestHeaders, EachMethodSendsItsBody) {
  // Any method other than POST and HEAD acts as GET and sends no body. POST sends postBytes when
  // it has bytes and postText otherwise, and afterwards postBytes holds what was sent. HEAD sends
  // its body as POST does, but no page body comes back.
  const MethodCase cases[] = {
      {"GET never sends a body", kMethodGet, "k=v", "", "GET ", "", ""},
      {"method 5 is GET", 5, "k=v", "", "GET ", "", ""},
      {"method -1 is GET", -1, "k=v", "", "GET ", "", ""},
      {"POST sends postText when postBytes is empty", kMethodPost, "k=v", "", "POST ",
       "Content-Length: 3\r\n\r\nk=v", "k=v"},
      {"POST prefers postBytes", kMethodPost, "k=v", "a=1&b=2", "POST ",
       "Content-Length: 7\r\n\r\na=1&b=2", "a=1&b=2"},
      {"POST with nothing sends an empty body", kMethodPost, "", "", "POST ",
       "Content-Length: 0\r\n\r\n", ""},
      {"HEAD sends the body as POST does", kMethodHead, "k=v", "", "HEAD ",
       "Content-Length: 3\r\n\r\nk=v", "k=v"},
      {"HEAD without a body", kMethodHead, "", "", "HEAD ", "", ""},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServer server;
    PageRequest request;
    request.url = Text(server.Url("/form"));
    request.method = c.method;
    request.postText = c.postText;
    // postBytes is set only for non-empty literals, so the other cases start with it absent.
    if (*c.postBytes != '\0') {
      request.postBytes = ByteSet(c.postBytes);
    }
    const ByteSet body = RequestPage(request);
    EXPECT_EQ(body.View(), c.method == kMethodHead ? "" : "ok");
    EXPECT_EQ(request.postBytes.View(), c.postBytesAfter);
    const std::string seen = OnlyRequest(server);
    // The text before the first '/' is the method and its following space.
    EXPECT_EQ(seen.substr(0, seen.find("/")), c.requestLineStart);
    const std::string ending = std::string(kContentTypeLine) + "\r\n" + c.contentLengthAndBody;
    // With no body, Content-Type is the last header and is followed by the blank line, hence the
    // extra "\r\n".
    const std::string expectedEnd = *c.contentLengthAndBody == '\0' ? ending + "\r\n" : ending;
    ASSERT_GE(seen.size(), expectedEnd.size());
    EXPECT_EQ(seen.substr(seen.size() - expectedEnd.size()), expectedEnd) << seen;
  }
}

TEST(PageRequestHeaders, ZeroBytesOfPostBytesAreSent) {
  RecordingServer server;
  PageRequest request;
  request.url = Text(server.Url("/binary"));
  request.method = kMethodPost;
  // The length is given explicitly so the zero byte between a and b is part of the body.
  request.postBytes = ByteSet(std::string_view("a\0b", 3));
  RequestPage(request);
  const std::string seen = OnlyRequest(server);
  // "Content-Length: 3" is 17 bytes, the two "\r\n" add 4 and the body 3, giving 24; the length
  // keeps the zero byte in the string.
  const std::string expectedEnd("Content-Length: 3\r\n\r\na\0b", 24);
  ASSERT_GE(seen.size(), expectedEnd.size());
  EXPECT_EQ(seen.substr(seen.size() - expectedEnd.size()), expectedEnd);
}

// Each address is refused before any connection, and every member is left as it was, including
// postBytes, which stays absent and is not filled from postText. 70000 is above the largest port,
// 65535.
TEST(PageRequestHeaders, RefusedAddressesSendNothingAndLeaveEveryMemberAsItWas) {
  RecordingServer server;
  const std::string port = std::to_string(server.Port());
  const struct {
    const char* name;
    std::string url;
  } cases[] = {
      {"carriage return", "http://127.0.0.1:" + port + "/a\rX-Injected: 1"},
      {"line feed", "http://127.0.0.1:" + port + "/a\nX-Injected: 1"},
      {"empty address", ""},
      {"host with a space", "http://127.0.0.1 x:" + port + "/"},
      {"port above 65535", "http://127.0.0.1:70000/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageRequest request;
    request.url = Text(c.url);
    request.method = kMethodPost;
    request.postText = "k=v";
    request.cookies = Text("a=1");
    request.cookiesReturned = "before";
    request.extraHeaders = "X-Mine: 1";
    request.responseHeaders = "before";
    EXPECT_EQ(BytesLength(RequestPage(request)), 0);
    EXPECT_EQ(request.cookies->View(), "a=1");
    EXPECT_EQ(request.cookiesReturned.View(), "before");
    EXPECT_EQ(request.extraHeaders.View(), "X-Mine: 1");
    EXPECT_EQ(request.responseHeaders.View(), "before");
    EXPECT_TRUE(request.postBytes.IsAbsent());
  }
  EXPECT_EQ(server.ConnectionsAccepted(), 0);
}

TEST(PageRequestHeaders, CookiesWithALineBreakAreRefusedRatherThanSentAsHeaderLines) {
  // A server can plant a bare carriage return in a cookie value; merged into the caller's
  // cookies, it must not turn into a header line of its own on the next request.
  RecordingServer server(
      "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\rX-Injected: yes\r\nContent-Length: 2\r\n\r\nok");
  PageRequest first;
  first.url = Text(server.Url("/"));
  first.cookies = Text("");
  EXPECT_EQ(RequestPage(first).View(), "ok");
  // The bare carriage return from the response has been merged into the caller's cookie text.
  ASSERT_NE(first.cookies->View().find('\r'), std::string_view::npos);

  PageRequest second;
  second.url = first.url;
  second.cookies = first.cookies;
  // The second request is refused before connecting, so the server still counts only the first
  // connection.
  EXPECT_EQ(BytesLength(RequestPage(second)), 0);
  EXPECT_EQ(second.cookies->View(), first.cookies->View());
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

TEST(PageRequestHeaders, ResponseHeaderLinesEndInCarriageReturnLineFeed) {
  // Header lines ended by a bare line feed are rewritten with "\r\n", and the Set-Cookie name is
  // rewritten in its usual letter case; the cookie is still collected.
  RecordingServer server("HTTP/1.1 200 OK\nX-A: 1\nset-COOKIE: s=1\nContent-Length: 2\n\nok");
  PageRequest request;
  request.url = Text(server.Url("/"));
  request.cookies = Text("");
  EXPECT_EQ(RequestPage(request).View(), "ok");
  EXPECT_EQ(request.responseHeaders.View(),
            "HTTP/1.1 200 OK\r\nX-A: 1\r\nSet-Cookie: s=1\r\nContent-Length: 2\r\n\r\n");
  EXPECT_EQ(request.cookiesReturned.View(), "s=1");
}

// The value is the trimmed text after the first colon, so "Host: a:b" gives "a:b"; a line without
// a colon, or with only spaces after it, gives "".
TEST(HeaderValue, TakesTheTrimmedTextAfterTheFirstColon) {
  const struct {
    const char* line;
    const char* value;
  } cases[] = {
      {"Host: a:b", "a:b"}, {"no colon", ""}, {"X:   ", ""}, {"  K :  v  ", "v"}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HeaderValue(c.line).View(), c.value);
  }
}

}  // namespace
}  // namespace ch

namespace ch {
namespace {

TEST(PageRequestHeaders, RefererCarriesControlBytesEscapedAsTheRequestLineDoes) {
  RecordingServer server;
  PageRequest request;
  // The path holds the control bytes 0x01, 0x0b, 0x0c and 0x7f, written as octal escapes.
  request.url = Text(server.Url("/a\001b\013c\014d\177e"));
  RequestPage(request);
  const std::string sent = OnlyRequest(server);
  // Each of these bytes becomes a lower-case %xx escape, the same in the request line, the Referer
  // sent and the completed extraHeaders.
  EXPECT_NE(sent.find("GET /a%01b%0bc%0cd%7fe HTTP/1.1\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("\r\nReferer: " + server.Url("/a%01b%0bc%0cd%7fe") + "\r\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(request.extraHeaders.View().find("Referer: " + server.Url("/a%01b%0bc%0cd%7fe")),
            std::string_view::npos);
}

}  // namespace
}  // namespace ch
