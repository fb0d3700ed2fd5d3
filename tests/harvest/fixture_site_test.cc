// The fixture site's count of requests in progress, which the harvest tests rely on to show that
// lesson pages are fetched one at a time: it must see an overlap whenever there is one.
#include "fixture_site.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "http/page_request.h"

namespace ch {
namespace {

TEST(ConcurrencyGaugeTest, KeepsTheMostWhenEveryThreadEntersAtOnce) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 50; ++round) {
    ConcurrencyGauge gauge;
    std::latch allInside(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        gauge.Enter();
        allInside.arrive_and_wait();
        gauge.Leave();
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    ASSERT_EQ(gauge.Most(), kThreads) << "round " << round;
    ASSERT_EQ(gauge.InProgress(), 0);
  }
}

TEST(FixtureSiteTest, SeesTwoOverlappingRequests) {
  FixtureSite site;
  site.Put("/page", "body");
  site.HoldUntilOverlapping("/page", 2);
  // A double of a harvest that fetches two pages at once on purpose.
  std::thread first([&] { EXPECT_EQ(FetchPageText(Text(site.Url("/page"))).View(), "body"); });
  std::thread second([&] { EXPECT_EQ(FetchPageText(Text(site.Url("/page"))).View(), "body"); });
  first.join();
  second.join();
  EXPECT_EQ(site.MostInProgress(), 2);
}

TEST(FixtureSiteTest, SeesOneAtATimeForRequestsInTurn) {
  FixtureSite site;
  site.Put("/page", "body");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(FetchPageText(Text(site.Url("/page"))).View(), "body");
  }
  EXPECT_EQ(site.MostInProgress(), 1);
  EXPECT_EQ(site.Log().size(), 3u);
}

}  // namespace
}  // namespace ch
