// Servers that misbehave: refusing, resetting, falling silent, redirecting forever or to other
// schemes, sending huge header blocks or encoded bodies; and requests aborted from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "hanging_listener.h"
#include "http/cancel_switch.h"
#include "http/page_request.h"
#include "raw_socket_server.h"
#include "recording_server.h"

namespace ch {
namespace {

// Only a guard against a hang; how fast a request ends is measured by no test.
constexpr auto kHangGuard = std::chrono::seconds(10);

// Builds a 302 answer to `location` with an empty body.
std::string RedirectTo(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

// Reads one request and then keeps the connection open without a word, counting the requests.
class SilentServer {
 public:
  // firstWords_ is declared before server_, so it is set before the handler can read it. A
  // connection closed without a request returns at once and is not counted.
  explicit SilentServer(std::string firstWords = "")
      : firstWords_(std::move(firstWords)), server_([this](RawConnection& connection) {
          if (connection.ReadRequestHead().empty()) {
            return;
          }
          connection.Send(firstWords_);
          // Counted only after firstWords_ has been sent, so WaitForRequest returns once the
          // partial answer is on its way.
          ++requestsSeen_;
          connection.WaitUntilClosed();
        }) {}

  std::string Url() const { return server_.Url("/silent"); }
  // Polls every 5 ms with no time limit of its own.
  void WaitForRequest() const {
    while (requestsSeen_.load() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  const std::string firstWords_;
  std::atomic<int> requestsSeen_{0};
  RawSocketServer server_;
};

TEST(PageRequestFaults, RefusedConnectionGivesNothing) {
  const std::string url = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
  EXPECT_EQ(FetchPageText(Text(url)).View(), "");
}

// 5000 of the announced 100000 bytes arrive before the reset, and none of them are kept;
// responseHeaders holds 5000 spaces, as for other failed transfers.
TEST(PageRequestFaults, ResetInMidBodyGivesNothing) {
  RawSocketServer server([](RawConnection& connection) {
    connection.ReadRequestHead();
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(5000, 'x'));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connection.Reset();
  });
  PageRequest request;
  request.url = Text(server.Url("/reset"));
  EXPECT_EQ(BytesLength(RequestPage(request)), 0);
  EXPECT_EQ(request.responseHeaders.View(), std::string(5000, ' '));
}

TEST(PageRequestFaults, ServerThatNeverAnswersIsAbandoned) {
  SilentServer server;
  PageRequest request;
  request.url = Text(server.Url());
  request.settings.stallSeconds = 1;
  EXPECT_EQ(BytesLength(RequestPage(request)), 0);
}

// 3 of the 10 announced bytes arrive, then silence; the one-second stall limit abandons the
// request and the partial body is dropped.
TEST(PageRequestFaults, BodyThatStopsComingIsAbandoned) {
  SilentServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  PageRequest request;
  request.url = Text(server.Url());
  request.settings.stallSeconds = 1;
  EXPECT_EQ(BytesLength(RequestPage(request)), 0);
}

// Runs FetchPageText(url) on a worker bound to `cancelSwitch`.
std::future<Text> FetchOnBoundWorker(const CancelSwitch& cancelSwitch, const std::string& url) {
  // The switch is copied into the worker; copies share one cancel state, so cancelling the
  // caller's switch still reaches this request. The binding lasts for the whole fetch.
  return std::async(std::launch::async, [cancelSwitch, url] {
    ScopedCancelBinding binding(cancelSwitch);
    return FetchPageText(Text(url));
  });
}

TEST(PageRequestFaults, CancelAbortsWaitingAndReadingRequests) {
  const struct {
    const char* name;
    const char* firstWords;
  } cases[] = {
      {"waiting for the answer", ""},
      {"reading the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SilentServer server(c.firstWords);
    CancelSwitch cancelSwitch;
    std::future<Text> page = FetchOnBoundWorker(cancelSwitch, server.Url());
    // Cancelling only after the server has seen the request makes sure the request is in progress
    // when it is cancelled.
    server.WaitForRequest();
    EXPECT_FALSE(cancelSwitch.IsCancelled());
    cancelSwitch.Cancel();
    EXPECT_TRUE(cancelSwitch.IsCancelled());
    // ASSERT stops the case instead of blocking on get() if the request never ends.
    ASSERT_EQ(page.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(page.get().View(), "");
  }
}

TEST(PageRequestFaults, ConnectionThatIsNeverAcceptedTimesOut) {
  HangingListener listener;
  PageRequest request;
  request.url = Text(listener.Url("/"));
  // A one-second connect limit ends the attempt on a listener whose connection is never accepted.
  request.settings.connectTimeoutSeconds = 1;
  EXPECT_EQ(BytesLength(RequestPage(request)), 0);
}

TEST(PageRequestFaults, CancelAbortsAConnectingRequest) {
  HangingListener listener;
  CancelSwitch cancelSwitch;
  std::future<Text> page = FetchOnBoundWorker(cancelSwitch, listener.Url("/"));
  // Most likely connecting by now; cancelled earlier, the request fails just the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Cancels while the worker's request is waiting on the listener that never accepts.
  cancelSwitch.Cancel();
  ASSERT_EQ(page.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(page.get().View(), "");
}

TEST(PageRequestFaults, RequestsAfterCancelFailAtOnceAndOnlyOnBoundThreads) {
  RecordingServer server;
  CancelSwitch cancelSwitch;
  // The copy shares state with the original, so cancelling the copy cancels cancelSwitch too.
  CancelSwitch copy = cancelSwitch;
  copy.Cancel();
  EXPECT_TRUE(cancelSwitch.IsCancelled());
  // get() waits for the worker, whose checks run on its own thread. The cancelled request leaves
  // extraHeaders uncompleted and responseHeaders empty, and it never connects.
  std::async(std::launch::async, [&] {
    ScopedCancelBinding binding(cancelSwitch);
    PageRequest request;
    request.url = Text(server.Url("/after-cancel"));
    request.extraHeaders = "X-Mine: 1";
    EXPECT_EQ(BytesLength(RequestPage(request)), 0);
    EXPECT_EQ(request.extraHeaders.View(), "X-Mine: 1");
    EXPECT_EQ(request.responseHeaders.View(), "");
  }).get();
  EXPECT_EQ(server.ConnectionsAccepted(), 0);

  // The unbound thread, and a binding that has ended, are not affected.
  EXPECT_EQ(FetchPageText(Text(server.Url("/unbound"))).View(), "ok");
  {
    CancelSwitch inner;
    ScopedCancelBinding outer(cancelSwitch);
    ScopedCancelBinding nested(inner);
    EXPECT_EQ(FetchPageText(Text(server.Url("/inner-governs"))).View(), "ok");
  }
  EXPECT_EQ(FetchPageText(Text(server.Url("/binding-ended"))).View(), "ok");
}

TEST(PageRequestFaults, RedirectionLoopStopsAfterTenRedirections) {
  RecordingServer server(RedirectTo("/loop"));
  EXPECT_EQ(FetchPageText(Text(server.Url("/loop"))).View(), "");
  // 11 requests are the first one plus the 10 redirections that are followed.
  EXPECT_EQ(server.Requests().size(), 11u);
}

TEST(PageRequestFaults, RedirectionToAnotherSchemeIsNotFollowed) {
  // Only the first request reaches the server; redirections to file, ftp and dict addresses are
  // not followed.
  for (const char* location : {"file:///etc/passwd", "ftp://127.0.0.1/x", "dict://127.0.0.1/"}) {
    SCOPED_TRACE(location);
    RecordingServer server(RedirectTo(location));
    EXPECT_EQ(FetchPageText(Text(server.Url("/elsewhere"))).View(), "");
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(PageRequestFaults, HugeHeaderBlockIsKeptWholeWithItsCookies) {
  std::string filler;
  // Adds lines of roughly 75 bytes each until the filler passes 20000 bytes, so the Set-Cookie
  // lines come only after about 270 other lines.
  for (int i = 0; filler.size() < 20000; ++i) {
    filler += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'f') + "\r\n";
  }
  const std::string head = "HTTP/1.1 200 OK\r\n" + filler +
                           "Set-Cookie: late1=1; path=/\r\nSet-Cookie: late2=2\r\nContent-Length: "
                           "2\r\n\r\n";
  RecordingServer server(head + "ok");
  PageRequest request;
  request.url = Text(server.Url("/huge"));
  request.cookies = Text("");
  EXPECT_EQ(RequestPage(request).View(), "ok");
  EXPECT_EQ(request.responseHeaders.View(), head);
  // cookiesReturned joins the items with ";" and no space, while the merged cookie text uses "; ".
  EXPECT_EQ(request.cookiesReturned.View(), "late1=1;late2=2");
  EXPECT_EQ(request.cookies->View(), "late1=1; late2=2");
}

TEST(PageRequestFaults, EncodedBodyIsNeitherAskedForNorDecoded) {
  RecordingServer server(
      "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 9\r\n\r\nnot gzip!");
  // The body comes back byte for byte although it claims gzip, and the request asked for no
  // encoding.
  EXPECT_EQ(FetchPageText(Text(server.Url("/encoded"))).View(), "not gzip!");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].find("Accept-Encoding"), std::string::npos);
}

}  // namespace
}  // namespace ch
