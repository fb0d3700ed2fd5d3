// The program's fetcher: the HTTP layer's transfer batch behind the download subsystem's seam.
#pragma once

#include <memory>
#include <string>

#include "download/download_cancel.h"
#include "download/segment_fetcher.h"

namespace ch {

struct HttpFetcherSettings {
  // The proxy's "host:port"; empty: direct connections.
  std::string proxy;
  // A connection must be made within this many seconds; a transfer is abandoned once nothing
  // came for this many seconds since its last byte, or once this many seconds in a row brought
  // less than 1 KB a second.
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
