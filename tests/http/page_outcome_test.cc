// Why a request gave what it gave: the reason of each kind of failure, and the limits that bound
// every request (time in all, a dripping server, the page size) and the memory of unreachable
// hosts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "http/cancel_switch.h"
#include "http/page_access.h"
#include "http/page_request.h"
#include "loopback_server.h"
#include "raw_socket_server.h"
#include "self_signed_certificate.h"
#include "temp_directory.h"

namespace ch {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds a complete HTTP/1.1 answer whose Content-Length matches the body; Answer("404 Not Found",
// "missing") announces 7 bytes.
std::string Answer(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

// Answers every request with `response`, then closes the connection.
RawSocketServer::Handler Answering(std::string response) {
  // The response is captured by value, so the handler does not depend on the caller's string. The
  // request head is read before the reply is sent.
  return [response](RawConnection& connection) {
    connection.ReadRequestHead();
    connection.Send(response);
  };
}

// Each server misbehaves in one way. reset announces 100 bytes, sends 3 and resets, so the status
// 200 is kept while the body is not. loop answers every request on its connection with a redirect
// until the client stops sending. silent reads the request and then waits for the client to close.
TEST(PageOutcomeTest, EachFailureKeepsItsReason) {
  RawSocketServer notFound(Answering(Answer("404 Not Found", "missing")));
  RawSocketServer broken(Answering(Answer("500 Internal Server Error", "broken")));
  RawSocketServer reset([](RawConnection& connection) {
    connection.ReadRequestHead();
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    connection.Reset();
  });
  RawSocketServer loop([](RawConnection& connection) {
    while (!connection.ReadRequestHead().empty()) {
      connection.Send("HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
    }
  });
  RawSocketServer toFtp(
      Answering("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\n"
                "Content-Length: 0\r\n\r\n"));
  RawSocketServer silent([](RawConnection& connection) {
    connection.ReadRequestHead();
    connection.WaitUntilClosed();
  });
  const struct {
    const char* name;
    std::string url;
    PageFailure failure;
    int status;
    std::string body;
    std::string description;  // how DescribeOutcome begins
  } cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/",
       PageFailure::kCannotConnect, 0, "", "connection refused or host unreachable: "},
      {"404", notFound.Url("/x"), PageFailure::kHttpStatus, 404, "missing", "HTTP 404"},
      {"500", broken.Url("/x"), PageFailure::kHttpStatus, 500, "broken", "HTTP 500"},
      {"reset", reset.Url("/x"), PageFailure::kConnectionFailed, 200, "", "connection failed: "},
      {"redirection loop", loop.Url("/x"), PageFailure::kTooManyRedirects, 302, "",
       "too many redirections: "},
      {"redirection to ftp", toFtp.Url("/x"), PageFailure::kForbiddenScheme, 302, "",
       "redirection to a forbidden scheme: "},
      {"silent server", silent.Url("/x"), PageFailure::kTimedOut, 0, "", "timed out: "},
      {"user information", "http://127.0.0.1:1@example.com/x", PageFailure::kRefusedAddress, 0, "",
       "address refused: user information in the address"},
      {"line feed", "http://127.0.0.1/\nx", PageFailure::kRefusedAddress, 0, "",
       "address refused: a line break"},
  };
  // The address cases never reach a server; they are refused with status 0 before any connection.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FetchOptions options;
    // A one-second stall limit keeps the silent server case short; it is set for every case alike.
    options.settings.stallSeconds = 1;
    const FetchedPage page = FetchPage(Text(c.url), options);
    EXPECT_EQ(page.outcome.failure, c.failure);
    EXPECT_EQ(page.outcome.httpStatus, c.status);
    EXPECT_EQ(page.text.View(), c.body);
    // Only the start is compared because most descriptions go on with a detail after the colon.
    EXPECT_THAT(DescribeOutcome(page.outcome), StartsWith(c.description));
  }
}

// The redirect from /from is followed, so the outcome reports /to with status 200, and a
// successful outcome describes itself as "".
TEST(PageOutcomeTest, AnAnswerBelow400IsNoFailureAndNamesTheFinalAddress) {
  LoopbackServer server([](httplib::Server& s) {
    s.Get("/from", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/to"); });
    s.Get("/to", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("page", "text/html");
    });
  });
  const FetchedPage page = FetchPage(Text(server.Url("/from")));
  EXPECT_TRUE(page.outcome.Ok());
  EXPECT_EQ(page.outcome.httpStatus, 200);
  EXPECT_EQ(page.outcome.finalUrl, server.Url("/to"));
  EXPECT_EQ(page.text.View(), "page");
  EXPECT_EQ(DescribeOutcome(page.outcome), "");
}

// The client does not accept the freshly made self-signed certificate, so the fetch ends as a TLS
// failure whose description names the certificate.
TEST(PageOutcomeTest, UntrustedCertificateIsATlsFailure) {
  TempDirectory directory;
  const CertificateFiles certificate = MakeSelfSignedCertificate(directory.Path().string());
  LoopbackServer secure(
      [](httplib::Server& s) {
        s.Get("/x", [](const httplib::Request&, httplib::Response& r) { r.set_content("x", "a"); });
      },
      certificate);
  const FetchedPage page = FetchPage(Text(secure.Url("/x")));
  EXPECT_EQ(page.outcome.failure, PageFailure::kTlsFailed);
  EXPECT_THAT(DescribeOutcome(page.outcome), HasSubstr("certificate"));
}

// The switch is cancelled before the binding exists; once bound, the request fails as aborted
// without any connection reaching the server.
TEST(PageOutcomeTest, CancelledRequestsAreAborted) {
  CancelSwitch cancel;
  cancel.Cancel();
  RawSocketServer server(Answering(Answer("200 OK", "x")));
  const ScopedCancelBinding binding(cancel);
  PageRequest request;
  request.url = Text(server.Url("/x"));
  RequestPage(request);
  EXPECT_EQ(request.outcome.failure, PageFailure::kAborted);
  EXPECT_EQ(DescribeOutcome(request.outcome), "aborted");
  EXPECT_EQ(server.ConnectionsAccepted(), 0);
}

// Sends `byte` every `pause`, for ever: a server that drips.
RawSocketServer::Handler Dripping(std::chrono::milliseconds pause, std::size_t bytesEachTime) {
  // Announces 10,000,000 bytes so the body never completes, and stops once Send fails, that is
  // once the client has gone.
  return [pause, bytesEachTime](RawConnection& connection) {
    connection.ReadRequestHead();
    if (!connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n")) {
      return;
    }
    while (connection.Send(std::string(bytesEachTime, 'x'))) {
      std::this_thread::sleep_for(pause);
    }
  };
}

// 1 byte every 200 ms is 5 bytes a second, so the request is ended within a 2-second stall window
// although data keeps coming; the partial body is discarded.
TEST(PageOutcomeTest, ADrippingServerIsCutOffBelowTheSpeedFloor) {
  // One byte every 200 ms: never silent, far below 1 KB/s.
  RawSocketServer server(Dripping(std::chrono::milliseconds(200), 1));
  FetchOptions options;
  options.settings.stallSeconds = 2;
  const FetchedPage page = FetchPage(Text(server.Url("/drip")), options);
  EXPECT_EQ(page.outcome.failure, PageFailure::kTimedOut);
  EXPECT_EQ(page.text.View(), "");
}

// 4096 bytes every 100 ms is about 40 KB/s, so the 10,000,000-byte body would take roughly 244
// seconds; only the 2-second total limit can end it.
TEST(PageOutcomeTest, EveryRequestEndsAfterItsTotalTime) {
  // 4 KB every 100 ms stays above the speed floor for ever.
  RawSocketServer server(Dripping(std::chrono::milliseconds(100), 4096));
  FetchOptions options;
  options.settings.totalSeconds = 2;
  const FetchedPage page = FetchPage(Text(server.Url("/steady")), options);
  EXPECT_EQ(page.outcome.failure, PageFailure::kTimedOut);
  EXPECT_EQ(page.text.View(), "");
}

// Serves 100 MB at /announced (with Content-Length) and at /chunked (without), counting the bytes
// its content providers gave out.
class HugePageServer {
 public:
  // 100u << 20 is 104,857,600 bytes, above the 64 MB limit asserted in the size test.
  static constexpr std::size_t kPageBytes = 100u << 20;

  // Members are built in declaration order, so block_ and given_ exist before server_ starts and
  // its handlers can call Provide.
  HugePageServer()
      : server_([this](httplib::Server& s) {
          s.Get("/announced", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(
                kPageBytes, "text/html",
                [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                  // Each call gives at most 256 KB, so BytesGivenOut grows in kChunk steps however
                  // much the server asks for.
                  return Provide(sink, std::min(length, kChunk), offset);
                });
          });
          s.Get("/chunked", [this](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider(
                "text/html",
                [this, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                  if (sent >= kPageBytes) {
                    sink.done();
                    return true;
                  }
                  sent += kChunk;
                  return Provide(sink, kChunk, 0);
                });
          });
        }) {}

  std::string Url(const std::string& path) const { return server_.Url(path); }
  // Atomic because the providers run on the server's threads while the test reads the count.
  std::size_t BytesGivenOut() const { return given_.load(); }

 private:
  static constexpr std::size_t kChunk = 256 * 1024;

  // The offset is ignored and every write sends the same block of 'p' bytes; the length is counted
  // before the write, so a failed write still counts.
  bool Provide(httplib::DataSink& sink, std::size_t length, std::size_t) {
    given_ += length;
    return sink.write(block_.data(), length);
  }

  const std::string block_ = std::string(kChunk, 'p');
  std::atomic<std::size_t> given_{0};
  LoopbackServer server_;
};

TEST(PageOutcomeTest, APageOverTheSizeLimitIsRefused) {
  // The default TransferSettings limit is asserted to be 64 MB, so the bounds below are measured
  // against a known value.
  const std::int64_t limit = TransferSettings().maxBodyBytes;
  ASSERT_EQ(limit, std::int64_t{64} << 20);
  {
    HugePageServer server;
    // /announced declares 100 MB up front, so the request can be refused from its Content-Length
    // alone; under 16 MB given out shows the body was not read up to the limit.
    const FetchedPage page = FetchPage(Text(server.Url("/announced")));
    EXPECT_EQ(page.outcome.failure, PageFailure::kTooLarge);
    EXPECT_EQ(DescribeOutcome(page.outcome), "page too large");
    EXPECT_EQ(page.text.View(), "");
    // Refused on its announced length: not read up to the limit.
    EXPECT_LT(server.BytesGivenOut(), std::size_t{16} << 20);
  }
  {
    HugePageServer server;
    // /chunked gives no length, so the size is only known while reading; the bound allows 16 MB of
    // transfer beyond the limit.
    const FetchedPage page = FetchPage(Text(server.Url("/chunked")));
    EXPECT_EQ(page.outcome.failure, PageFailure::kTooLarge);
    EXPECT_EQ(page.text.View(), "");
    // Ended once the limit was passed, not at the page's end.
    EXPECT_LT(server.BytesGivenOut(), static_cast<std::size_t>(limit) + (std::size_t{16} << 20));
  }
}

TEST(PageOutcomeTest, AnUnreachablePortIsRememberedUntilForgotten) {
  // Clears what earlier fetches remembered, so this port's first attempt really goes out.
  ForgetUnreachableHosts();
  // Bound but not listening: connections are refused until it listens.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  // A zero port in bind lets the system choose one; getsockname then reads it back for the
  // address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

  // Bound but not listening, so this connection is refused and the host is remembered as
  // unreachable.
  const FetchedPage first = FetchPage(Text(url));
  EXPECT_EQ(first.outcome.failure, PageFailure::kCannotConnect);

  ASSERT_EQ(listen(socket, 4), 0);
  // The socket now listens, yet the remembered refusal is given again with the same detail.
  const FetchedPage remembered = FetchPage(Text(url));
  EXPECT_EQ(remembered.outcome.failure, PageFailure::kCannotConnect);
  EXPECT_EQ(remembered.outcome.detail, first.outcome.detail);
  // Nothing tried to connect: nothing waits to be accepted.
  timeval noWait{};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &noWait, sizeof noWait);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  // A zero-timeout select returning 0 shows no connection is waiting to be accepted, so the second
  // fetch never tried to connect.
  EXPECT_EQ(select(socket + 1, &readable, nullptr, nullptr, &noWait), 0);

  FetchOptions forgetful;
  // With a memory of 0 seconds the refusal is not reused; the fetch connects to a socket that
  // never accepts or answers, and the 1-second total limit ends it as a timeout.
  forgetful.settings.unreachableMemorySeconds = 0;
  forgetful.settings.totalSeconds = 1;
  const FetchedPage notRemembering = FetchPage(Text(url), forgetful);
  EXPECT_EQ(notRemembering.outcome.failure, PageFailure::kTimedOut);  // connected, no answer
  close(socket);
}

// The server binds to the IPv6 loopback itself, and the test is skipped where that bind fails.
TEST(PageOutcomeTest, Ipv6LiteralHostsAreFetched) {
  httplib::Server server;
  server.set_keep_alive_max_count(1);
  server.Get("/x",
             [](const httplib::Request&, httplib::Response& r) { r.set_content("six", "a"); });
  const int port = server.bind_to_any_port("::1");
  if (port <= 0) {
    GTEST_SKIP() << "this machine has no IPv6 loopback";
  }
  std::thread serving([&] { server.listen_after_bind(); });
  // Waits for the server to run so the fetch does not race its start.
  while (!server.is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const FetchedPage page = FetchPage(Text("http://[::1]:" + std::to_string(port) + "/x"));
  // The server is stopped and its thread joined right after the fetch, before the checks.
  server.stop();
  serving.join();
  EXPECT_TRUE(page.outcome.Ok()) << DescribeOutcome(page.outcome);
  EXPECT_EQ(page.text.View(), "six");
}

}  // namespace
}  // namespace ch
