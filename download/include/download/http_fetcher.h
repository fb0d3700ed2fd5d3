// The program's fetcher: the HTTP layer's transfer batch.
#pragma once

#include <memory>
#include <string>

#include "download/lesson_downloader.h"
#include "download/segment_fetcher.h"

namespace ch {

struct HttpFetcherSettings {
  // The proxy's "host:port"; empty: direct connections.
  std::string proxy;
  // A connection must be made within this many seconds, and a transfer is abandoned after this
  // many seconds without a byte.
  int connectTimeoutSeconds = 15;
  int stallSeconds = 30;
  // For tests: a PEM file of the certificates that https servers are verified against.
  std::string trustedCertificateFile;
};

// A fetcher whose transfers run on the calling thread over kept-alive connections (HTTP/2
// multiplexed where the server offers it), with the page requests' safety rules, header defaults
// and shared cookie store; `cancel` aborts them at once. It marks the failures that a later retry
// may get past. Use it on one thread.
std::unique_ptr<SegmentFetcher> MakeHttpFetcher(const HttpFetcherSettings& settings,
                                                const DownloadCancel& cancel);

}  // namespace ch
