// Many transfers at once on one thread: at most N in flight over kept connections, bodies kept or
// handed to sinks, ranges, error statuses, waits a server asks for, held-back starts and cancels.
#include "http/transfer_batch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "fixture_site.h"
#include "http/cancel_switch.h"
#include "loopback_server.h"
#include "raw_socket_server.h"

namespace ch {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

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
    site.HoldUntilOverlapping(path, kInFlight);  // the first four meet before any answers
  }
  TransferBatch batch(kInFlight, {});
  for (int k = 1; k <= kPages; ++k) {
    batch.Add(k, {Text(site.Url("/page/" + std::to_string(k)))});
  }
  EXPECT_EQ(batch.Pending(), std::size_t{kPages});
  const auto results = RunAll(batch);

  ASSERT_EQ(results.size(), std::size_t{kPages});
  for (const auto& [id, result] : results) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(result.outcome.Ok());
    EXPECT_EQ(result.body.View(), "body " + std::to_string(id));
  }
  EXPECT_EQ(site.MostInProgress(), kInFlight);
  EXPECT_EQ(batch.Pending(), 0u);
}

TEST(TransferBatchTest, KeepsItsConnectionsForLaterTransfers) {
  LoopbackServer server([](httplib::Server& s) {
    s.Get("/x", [](const httplib::Request&, httplib::Response& r) { r.set_content("x", "a"); });
  });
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
  const auto order = [&](Seen& seen, const std::string& range) {
    BatchOrder order{Text(server.Url("/from"))};
    order.range = range;
    order.onResponse = [&seen](int status, std::int64_t length, const std::string& finalUrl) {
      seen.events.push_back(std::to_string(status) + " " + std::to_string(length) + " " + finalUrl);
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
  batch.Add(2, order(part, "2-5"));
  const auto results = RunAll(batch);

  EXPECT_TRUE(results.at(1).outcome.Ok());
  EXPECT_TRUE(results.at(2).outcome.Ok());
  EXPECT_THAT(whole.events, ElementsAre("200 8 " + server.Url("/body")));
  EXPECT_EQ(whole.bytes, "abcdefgh");
  EXPECT_THAT(part.events, ElementsAre("206 4 " + server.Url("/body")));
  EXPECT_EQ(part.bytes, "cdef");
  EXPECT_EQ(results.at(1).body.View(), "");  // handed to the sink, not kept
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
    order.onResponse = [&](int, std::int64_t, const std::string&) { ++sinkCalls; };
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
  EXPECT_EQ(results.at(1).retryAfterSeconds, 7);
  EXPECT_EQ(results.at(2).outcome.httpStatus, 503);
  EXPECT_EQ(results.at(2).retryAfterSeconds, 0);  // a date already past
  EXPECT_EQ(results.at(3).outcome.httpStatus, 404);
  EXPECT_EQ(results.at(3).retryAfterSeconds, -1);
}

TEST(TransferBatchTest, ASinkThatRefusesEndsItsTransferAsAWriteFailure) {
  LoopbackServer server([](httplib::Server& s) {
    s.Get("/x", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(std::string(1 << 20, 'x'), "application/octet-stream");
    });
  });
  BatchOrder order{Text(server.Url("/x"))};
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
  later.notBefore = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  batch.Add(1, std::move(later));
  batch.Add(2, {Text(server.Url("/x"))});
  batch.Add(3, {Text("http://127.0.0.1:1@elsewhere.test/x")});
  std::vector<std::uint64_t> order;
  std::map<std::uint64_t, PageFailure> failures;
  while (std::optional<BatchResult> result = batch.Next()) {
    order.push_back(result->id);
    failures[result->id] = result->outcome.failure;
  }
  EXPECT_THAT(order, ElementsAre(3, 2, 1));
  EXPECT_EQ(failures[3], PageFailure::kRefusedAddress);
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
  const ScopedCancelBinding binding(cancel);
  TransferBatch batch(3, {});
  for (int k = 0; k < 5; ++k) {
    batch.Add(k, {Text(silent.Url("/x"))});
  }
  std::thread canceller([&] {
    while (requests.load() < 3) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cancel.Cancel();
  });
  EXPECT_EQ(batch.Next(), std::nullopt);
  canceller.join();
  EXPECT_EQ(batch.Pending(), 0u);
  EXPECT_EQ(requests.load(), 3);
}

}  // namespace
}  // namespace ch
