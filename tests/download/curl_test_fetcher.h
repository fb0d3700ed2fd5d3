// The tests' fetcher: one plain libcurl easy handle per transfer, and a thread per parallel
// transfer for a batch. The program's fetcher is the HTTP engine; this one only has to be right.
#pragma once

#include <atomic>

#include "download/segment_fetcher.h"

namespace ch {

class CurlTestFetcher : public SegmentFetcher {
 public:
  CurlTestFetcher();

  FetchResult Fetch(const FetchOrder& order, ByteSink& sink) override;
  void FetchAll(std::span<const FetchOrder> orders, int parallel, FetchReceiver& receiver) override;

  // The most transfers that ran at once so far.
  int MostAtOnce() const { return mostAtOnce_.load(); }

 private:
  std::atomic<int> running_{0};
  std::atomic<int> mostAtOnce_{0};
};

}  // namespace ch
