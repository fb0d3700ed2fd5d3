// Many transfers at once on one thread: at most N in flight over kept connections, bodies kept or
// handed to sinks, ranges, error statuses, waits a server asks for, held-back starts and cancels.
#include "http/transfer_batch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "fixture_site.h"
#include "http/cancel_switch.h"
#include "loopback_server.h"
#include "raw_socket_server.h"

namespace ch {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// This calls Next until it returns nothing and keys each result by its id, so the order in which
// transfers finish does not matter. A repeated id would keep only its last result.
std::map<std::uint64_t, BatchResult> RunAll(TransferBatch& batch) {
  std::map<std::uint64_t, BatchResult> results;
  while (std::optional<BatchResult> result = batch.Next()) {
    results[result->id] = std::move(*result);
  }
  return results;
}

TEST(TransferBatchTest, FetchesEveryPageAtMostNAtOnce) {
  FixtureSite site;
  constexpr int kPages = 20;
  constexpr int kInFlight = 4;
  for (int k = 1; k <= kPages; ++k) {
    const std::string path = "/page/" + std::to_string(k);
    site.Put(path, "body " + std::to_string(k));
    // Each page is held until four requests overlap, so the batch must really run four at once, or
    // the test would stall.
    site.HoldUntilOverlapping(path, kInFlight);  // the first four meet before any answers
  }
  // The second argument is the FetchOptions, left at their defaults here.
  TransferBatch batch(kInFlight, {});
  for (int k = 1; k <= kPages; ++k) {
    batch.Add(k, {Text(site.Url("/page/" + std::to_string(k)))});
  }
  // Pending counts orders added but not yet returned by Next, whether started or not.
  EXPECT_EQ(batch.Pending(), std::size_t{kPages});
  const auto results = RunAll(batch);

  ASSERT_EQ(results.size(), std::size_t{kPages});
  for (const auto& [id, result] : results) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(result.outcome.Ok());
    EXPECT_EQ(result.body.View(), "body " + std::to_string(id));
  }
  // The held answers force at least four requests in progress, and the batch's limit keeps it at
  // no more than four, so the count is exactly four.
  EXPECT_EQ(site.MostInProgress(), kInFlight);
  EXPECT_EQ(batch.Pending(), 0u);
}

TEST(TransferBatchTest, KeepsItsConnectionsForLaterTransfers) {
  LoopbackServer server([](httplib::Server& s) {
    s.Get("/x", [](const httplib::Request&, httplib::Response& r) { r.set_content("x", "a"); });
  });
  // Two in flight over three rounds. The counts below show that connections made in one round of
  // Next calls are reused in the next.
  TransferBatch batch(2, {});
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 10; ++k) {
      batch.Add(k, {Text(server.Url("/x"))});
    }
    EXPECT_EQ(RunAll(batch).size(), 10u);
  }
  EXPECT_EQ(server.RequestsReceived(), 30);
  EXPECT_LE(server.ConnectionsUsed(), 2);
}

TEST(TransferBatchTest, SinksGetTheBodyAfterTheAnswersHead) {
  LoopbackServer server([](httplib::Server& s) {
    s.Get("/from", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/body"); });
    s.Get("/body", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("abcdefgh", "application/octet-stream");
    });
  });
  struct Seen {
    std::vector<std::string> events;
    std::string bytes;
  };
  // Each order starts at "/from", which redirects to "/body". The callbacks write into seen by
  // reference, so whole and part must outlive RunAll.
  const auto order = [&](Seen& seen, const std::string& range) {
    BatchOrder order{Text(server.Url("/from"))};
    // An empty range asks for the whole body.
    order.range = range;
    order.onResponse = [&seen](const BatchAnswerHead& head) {
      seen.events.push_back(std::to_string(head.status) + " " + std::to_string(head.length) + " " +
                            head.finalUrl);
    };
    order.sink = [&seen](std::string_view bytes) {
      seen.bytes += bytes;
      return true;
    };
    return order;
  };
  Seen whole;
  Seen part;
  TransferBatch batch(2, {});
  batch.Add(1, order(whole, ""));
  // The range "2-5" is inclusive: bytes 2 to 5 of "abcdefgh" are "cdef", so the head reports 206
  // with length 4.
  batch.Add(2, order(part, "2-5"));
  const auto results = RunAll(batch);

  EXPECT_TRUE(results.at(1).outcome.Ok());
  EXPECT_TRUE(results.at(2).outcome.Ok());
  // onResponse runs once, for the final answer after the redirect, and finalUrl names "/body", not
  // "/from".
  EXPECT_THAT(whole.events, ElementsAre("200 8 " + server.Url("/body")));
  EXPECT_EQ(whole.bytes, "abcdefgh");
  EXPECT_THAT(part.events, ElementsAre("206 4 " + server.Url("/body")));
  EXPECT_EQ(part.bytes, "cdef");
  // With a sink set, the batch does not also keep the body in the result.
  EXPECT_EQ(results.at(1).body.View(), "");  // handed to the sink, not kept
}

// A sink learns whether the body's framing marks its end: only then is a closed connection
// before the end a failure rather than the body's end. It also sees the answer's header lines,
// and an answer without a body hands them back with its result.
TEST(TransferBatchTest, TheAnswersHeadSaysHowItsBodyEnds) {
  struct Case {
    const char* path;
    std::string answer;
    bool endMarked;
  };
  // The "Chunked" spelling checks that the transfer coding is matched without regard to case. In
  // the last two answers, only the closing connection ends the body.
  const Case cases[] = {
      {"/length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nETag: \"a\"\r\n\r\nabc", true},
      {"/chunks",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\nETag: \"a\"\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       true},
      {"/close", "HTTP/1.1 200 OK\r\nConnection: close\r\nETag: \"a\"\r\n\r\nabc", false},
      {"/old", "HTTP/1.0 200 OK\r\nETag: \"a\"\r\n\r\nabc", false},
  };
  // A raw server sends each answer byte for byte. The path plus a space is looked for in the
  // request line, so that one path does not match another that it begins.
  RawSocketServer server([&cases](RawConnection& connection) {
    const std::string head = connection.ReadRequestHead();
    for (const Case& c : cases) {
      if (head.find(std::string(c.path) + " ") != std::string::npos) {
        connection.Send(c.answer);
      }
    }
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    BatchOrder order{Text(server.Url(c.path))};
    std::optional<bool> endMarked;
    std::string headers;
    std::string body;
    order.onResponse = [&](const BatchAnswerHead& head) {
      endMarked = head.endMarked;
      headers = head.headers;
    };
    order.sink = [&](std::string_view bytes) {
      body += bytes;
      return true;
    };
    TransferBatch batch(1, {});
    batch.Add(1, std::move(order));
    const auto results = RunAll(batch);
    EXPECT_TRUE(results.at(1).outcome.Ok()) << DescribeOutcome(results.at(1).outcome);
    EXPECT_EQ(body, "abc");
    EXPECT_EQ(endMarked, c.endMarked);
    EXPECT_NE(headers.find("ETag: \"a\"\r\n"), std::string::npos) << headers;
    // The header lines handed to onResponse are also handed back in the result.
    EXPECT_EQ(results.at(1).headers, headers);
  }
}

// "If-Range" goes with a range only: without one it would mean nothing to the server.
TEST(TransferBatchTest, IfRangeGoesWithARangeAndNeverBreaksALine) {
  // The server's handler runs on other threads, so the list of request heads is guarded.
  std::mutex mutex;
  std::vector<std::string> heads;
  RawSocketServer server([&](RawConnection& connection) {
    std::string head = connection.ReadRequestHead();
    {
      std::lock_guard lock(mutex);
      heads.push_back(std::move(head));
    }
    connection.Send(
        "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */5\r\n"
        "Content-Length: 0\r\n\r\n");
  });
  TransferBatch batch(1, {});
  BatchOrder ranged{Text(server.Url("/ranged"))};
  ranged.range = "5-";
  // The If-Range value carries a CR LF. The checks below require that no request line begins with
  // X-Smuggled.
  ranged.ifRange = "\"v1\"\r\nX-Smuggled: 1";
  // With stopAtErrorStatus off, the 416 still comes back as a result, with its status and headers.
  ranged.stopAtErrorStatus = false;
  ranged.sink = [](std::string_view) { return true; };
  batch.Add(1, std::move(ranged));
  BatchOrder whole{Text(server.Url("/whole"))};
  // This order has an If-Range but no range, so no If-Range header should be sent.
  whole.ifRange = "\"v1\"";
  whole.stopAtErrorStatus = false;
  whole.sink = [](std::string_view) { return true; };
  batch.Add(2, std::move(whole));
  const auto results = RunAll(batch);
  EXPECT_EQ(results.at(1).outcome.httpStatus, 416);
  EXPECT_NE(results.at(1).headers.find("Content-Range: bytes */5\r\n"), std::string::npos);
  std::lock_guard lock(mutex);
  ASSERT_EQ(heads.size(), 2u);
  for (const std::string& head : heads) {
    SCOPED_TRACE(head);
    EXPECT_EQ(head.find("\r\nX-Smuggled"), std::string::npos);
    const bool ranged = head.find("/ranged") != std::string::npos;
    // If-Range appears on the ranged request and only there.
    EXPECT_EQ(head.find("If-Range: \"v1\"") != std::string::npos, ranged);
  }
}

// With the own clock, a server that sends a byte now and then is ended by the speed floor, and
// one that goes silent after a burst is ended a stall time after its last byte.
TEST(TransferBatchTest, TheOwnClockEndsADripAndASilence) {
  RawSocketServer server([](RawConnection& connection) {
    const std::string head = connection.ReadRequestHead();
    // The head promises 100000 bytes, so the body cannot end on its own in either case.
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    if (head.find("/drip") != std::string::npos) {
      // Send fails once the client closes, which ends the drip. One byte every 200 ms is about 5
      // bytes a second, far below the 1024 floor.
      while (connection.Send("x")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    } else {
      // The burst is half the promised length, then nothing comes until the client gives up, one
      // stall time later.
      connection.Send(std::string(50000, 'x'));
      connection.WaitUntilClosed();
    }
  });
  FetchOptions options;
  options.settings.stallSeconds = 1;
  options.settings.lowSpeedBytesPerSecond = 1024;
  options.settings.paceByOwnClock = true;
  const std::pair<const char*, const char*> cases[] = {
      {"/drip", "slower than 1024 bytes a second for 1 s"},
      {"/burst", "nothing came for 1 s"},
  };
  for (const auto& [path, detail] : cases) {
    SCOPED_TRACE(path);
    TransferBatch batch(1, options);
    BatchOrder order{Text(server.Url(path))};
    order.sink = [](std::string_view) { return true; };
    batch.Add(1, std::move(order));
    const auto results = RunAll(batch);
    EXPECT_EQ(results.at(1).outcome.failure, PageFailure::kTimedOut);
    // The detail names which rule ended the transfer, with the settings' numbers in it.
    EXPECT_EQ(results.at(1).outcome.detail, detail);
  }
}

TEST(TransferBatchTest, ErrorStatusesEndSinkTransfersBeforeTheirBodyAndTellTheWaitAskedFor) {
  RawSocketServer server([](RawConnection& connection) {
    const std::string head = connection.ReadRequestHead();
    if (head.find("/busy") != std::string::npos) {
      connection.Send("HTTP/1.1 429 Too Many\r\nRetry-After: 7\r\nContent-Length: 4\r\n\r\nbusy");
    } else if (head.find("/later") != std::string::npos) {
      connection.Send(
          "HTTP/1.1 503 Unavailable\r\nretry-after: Wed, 21 Oct 2015 07:28:00 GMT\r\n"
          "Content-Length: 0\r\n\r\n");
    } else {
      connection.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing");
    }
  });
  int sinkCalls = 0;
  const auto order = [&](const std::string& path) {
    BatchOrder order{Text(server.Url(path))};
    order.onResponse = [&](const BatchAnswerHead&) { ++sinkCalls; };
    // Both callbacks add to the same counter, and the sink's expression is always true. A count of
    // 0 therefore shows that neither callback ran for any of the error statuses.
    order.sink = [&](std::string_view) { return ++sinkCalls > 0; };
    return order;
  };
  TransferBatch batch(3, {});
  batch.Add(1, order("/busy"));
  batch.Add(2, order("/later"));
  batch.Add(3, order("/missing"));
  const auto results = RunAll(batch);

  EXPECT_EQ(sinkCalls, 0);
  EXPECT_EQ(results.at(1).outcome.failure, PageFailure::kHttpStatus);
  EXPECT_EQ(results.at(1).outcome.httpStatus, 429);
  // Retry-After in seconds is passed through: 7.
  EXPECT_EQ(results.at(1).retryAfterSeconds, 7);
  EXPECT_EQ(results.at(2).outcome.httpStatus, 503);
  // The header name is matched without regard to case, and a date that is already past gives 0
  // rather than a negative wait.
  EXPECT_EQ(results.at(2).retryAfterSeconds, 0);  // a date already past
  EXPECT_EQ(results.at(3).outcome.httpStatus, 404);
  // With no Retry-After at all, the value is -1.
  EXPECT_EQ(results.at(3).retryAfterSeconds, -1);
}

TEST(TransferBatchTest, ASinkThatRefusesEndsItsTransferAsAWriteFailure) {
  LoopbackServer server([](httplib::Server& s) {
    s.Get("/x", [](const httplib::Request&, httplib::Response& r) {
      // 1 MiB, so that the body arrives in pieces and the sink is reached.
      r.set_content(std::string(1 << 20, 'x'), "application/octet-stream");
    });
  });
  BatchOrder order{Text(server.Url("/x"))};
  // Returning false from the sink refuses the bytes.
  order.sink = [](std::string_view) { return false; };
  TransferBatch batch(1, {});
  batch.Add(1, std::move(order));
  const auto results = RunAll(batch);
  EXPECT_EQ(results.at(1).outcome.failure, PageFailure::kWriteFailed);
}

TEST(TransferBatchTest, RefusedAddressesAndHeldBackTransfersComeInTheirTurn) {
  LoopbackServer server([](httplib::Server& s) {
    s.Get("/x", [](const httplib::Request&, httplib::Response& r) { r.set_content("x", "a"); });
  });
  TransferBatch batch(4, {});
  BatchOrder later{Text(server.Url("/x"))};
  // This order may not start until 300 ms from now.
  later.notBefore = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  batch.Add(1, std::move(later));
  batch.Add(2, {Text(server.Url("/x"))});
  // The host after the "@" is elsewhere.test, and this order ends as kRefusedAddress.
  batch.Add(3, {Text("http://127.0.0.1:1@elsewhere.test/x")});
  std::vector<std::uint64_t> order;
  std::map<std::uint64_t, PageFailure> failures;
  while (std::optional<BatchResult> result = batch.Next()) {
    order.push_back(result->id);
    failures[result->id] = result->outcome.failure;
  }
  // The refused order finishes first, then the plain one, and last the held-back one once its
  // start time has passed.
  EXPECT_THAT(order, ElementsAre(3, 2, 1));
  EXPECT_EQ(failures[3], PageFailure::kRefusedAddress);
  // Holding an order back only delays it; it still succeeds.
  EXPECT_EQ(failures[1], PageFailure::kNone);
}

TEST(TransferBatchTest, ACancelFromAnotherThreadAbortsEveryTransfer) {
  std::atomic<int> requests{0};
  RawSocketServer silent([&](RawConnection& connection) {
    connection.ReadRequestHead();
    ++requests;
    connection.WaitUntilClosed();
  });
  CancelSwitch cancel;
  // The binding ties the switch to transfers run on this thread for as long as the binding lives.
  const ScopedCancelBinding binding(cancel);
  // Three of the five go out at once; the silent server never answers them.
  TransferBatch batch(3, {});
  for (int k = 0; k < 5; ++k) {
    batch.Add(k, {Text(silent.Url("/x"))});
  }
  std::thread canceller([&] {
    // The cancel waits until all three running transfers have reached the server.
    while (requests.load() < 3) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cancel.Cancel();
  });
  // After a cancel, Next gives no result at all. Pending falls to zero, counting the two orders
  // that never started, and the server saw no more than the three requests.
  EXPECT_EQ(batch.Next(), std::nullopt);
  canceller.join();
  EXPECT_EQ(batch.Pending(), 0u);
  EXPECT_EQ(requests.load(), 3);
}

}  // namespace
}  // namespace ch
