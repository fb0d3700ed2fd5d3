// Page requests against a real HTTP server: bodies of every size and content, redirections
// followed or not, error pages, and connection reuse.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "http/page_request.h"
#include "loopback_server.h"

namespace ch {
namespace {

// 64 MiB, big enough that the body must come in over many reads, so a lost, repeated or swapped
// piece changes the comparison with largeBody_.
constexpr std::size_t kLargeBodyBytes = 64u * 1024 * 1024;

// Every byte value, over and over, so that a lost, repeated or reordered chunk shows.
std::string PatternedBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // Because 7 is odd, i * 7 alone repeats every 256 bytes; the i / 4093 term moves the pattern
    // along every 4093 bytes. For example, bytes 0 and 256 are both 0, but byte 4096 is (28672 +
    // 1) & 0xff = 1.
    body[i] = static_cast<char>((i * 7 + i / 4093) & 0xff);
  }
  return body;
}

class PageRequestHttp : public ::testing::Test {
 protected:
  // The body is built once for the whole suite and held by pointer, so the tests do not each
  // rebuild 64 MiB. The "/large" handler reads it, so it must exist before any fixture, and so any
  // server, is made.
  static void SetUpTestSuite() { largeBody_ = new std::string(PatternedBody(kLargeBodyBytes)); }
  static void TearDownTestSuite() {
    delete largeBody_;
    largeBody_ = nullptr;
  }

  // These are the routes that server_ installs. Each test gets a fresh fixture, so it also gets a
  // fresh server with zeroed request and connection counts.
  static void Routes(httplib::Server& server) {
    server.Get("/page", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<html>page</html>", "text/html");
    });
    server.Get("/zero", [](const httplib::Request&, httplib::Response& response) {
      // The explicit length of 12 keeps the zero byte and "after"; built from the literal alone,
      // the string would end at the zero.
      response.set_content(std::string("before\0after", 12), "application/octet-stream");
    });
    server.Get("/large", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(*largeBody_, "application/octet-stream");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("not here", "text/plain");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      // The redirect is a 302 with Location /page. The body is also set, and only a request that
      // does not follow redirects gets it back.
      response.set_redirect("/page");
      response.set_content("moved body", "text/plain");
    });
    server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("got " + request.body, "text/plain");
    });
  }

  static std::string* largeBody_;
  LoopbackServer server_{Routes};
};

std::string* PageRequestHttp::largeBody_ = nullptr;

TEST_F(PageRequestHttp, FetchesThePageText) {
  EXPECT_EQ(FetchPageText(Text(server_.Url("/page"))).View(), "<html>page</html>");
}

TEST_F(PageRequestHttp, BodyKeepsZeroBytesButPageTextStopsAtTheFirst) {
  PageRequest request;
  request.url = Text(server_.Url("/zero"));
  // RequestPage returns the raw bytes, embedded zero included, while the text from FetchPageText
  // ends at the first zero byte.
  EXPECT_EQ(RequestPage(request).View(), std::string_view("before\0after", 12));
  EXPECT_EQ(FetchPageText(Text(server_.Url("/zero"))).View(), "before");
}

TEST_F(PageRequestHttp, LargeBodyArrivesWholeAndInOrder) {
  PageRequest request;
  request.url = Text(server_.Url("/large"));
  const ByteSet body = RequestPage(request);
  ASSERT_EQ(body.Size(), kLargeBodyBytes);
  EXPECT_TRUE(body.View() == *largeBody_);
}

TEST_F(PageRequestHttp, ErrorPageBodyIsReturnedLikeAnyOther) {
  PageRequest request;
  request.url = Text(server_.Url("/missing"));
  // A 404 is not a failure here: its body comes back and the status line sits at the start of
  // responseHeaders.
  EXPECT_EQ(RequestPage(request).View(), "not here");
  // The 24 characters are exactly the status line and its CR LF.
  EXPECT_EQ(request.responseHeaders.View().substr(0, 24), "HTTP/1.1 404 Not Found\r\n");
}

TEST_F(PageRequestHttp, RedirectionIsFollowedUnlessForbidden) {
  PageRequest followed;
  followed.url = Text(server_.Url("/moved"));
  EXPECT_EQ(RequestPage(followed).View(), "<html>page</html>");
  // After following the redirect, responseHeaders hold the head of the final answer, not the 302.
  EXPECT_EQ(followed.responseHeaders.View().substr(0, 17), "HTTP/1.1 200 OK\r\n");

  PageRequest forbidden;
  forbidden.url = Text(server_.Url("/moved"));
  forbidden.forbidRedirect = true;
  EXPECT_EQ(RequestPage(forbidden).View(), "moved body");
  const std::string_view headers = forbidden.responseHeaders.View();
  EXPECT_EQ(headers.substr(0, 13), "HTTP/1.1 302 ");
  EXPECT_NE(headers.find("\r\nLocation: /page\r\n"), std::string_view::npos);
  // The kept head runs through the blank line that ends it.
  EXPECT_EQ(headers.substr(headers.size() - 4), "\r\n\r\n");
}

TEST_F(PageRequestHttp, PostBodyReachesTheServer) {
  PageRequest request;
  request.url = Text(server_.Url("/echo"));
  request.method = kMethodPost;
  request.postText = "k=v&w=x";
  EXPECT_EQ(RequestPage(request).View(), "got k=v&w=x");
}

TEST_F(PageRequestHttp, ConsecutiveRequestsOfOneThreadShareOneConnection) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(FetchPageText(Text(server_.Url("/page"))).View(), "<html>page</html>");
  }
  // Four requests over one connection means the connection is kept alive and reused by later calls
  // on the same thread.
  EXPECT_EQ(server_.RequestsReceived(), 4);
  EXPECT_EQ(server_.ConnectionsUsed(), 1);

  // Another thread has connections of its own.
  std::thread other([this] { FetchPageText(Text(server_.Url("/page"))); });
  // join is needed before reading the counter, so that the other thread's request has finished.
  other.join();
  EXPECT_EQ(server_.ConnectionsUsed(), 2);
}

}  // namespace
}  // namespace ch
