// One transfer over libcurl with the program's safety limits.
#pragma once

#include <string>

#include "curl_handles.h"
#include "http/page_request_types.h"

namespace ch {

struct TransferPlan {
  CURLU* target = nullptr;
  bool https = false;
  int method = kMethodGet;
  // The body for POST and HEAD; GET sends none.
  const ByteSet* body = nullptr;
  // True: the shared cookie store supplies and keeps the cookies.
  bool sharedCookies = true;
  bool followRedirects = true;
  Text agent;
  curl_slist* headers = nullptr;
  Text proxy;
  const TransferSettings* settings = nullptr;
};

struct TransferOutcome {
  bool completed = false;
  ByteSet body;
  // The final response's raw header block.
  std::string headerBlock;
};

// Runs the transfer on the calling thread; `completed` is false, and the body empty, when it
// failed or was aborted at any point.
TransferOutcome PerformTransfer(const TransferPlan& plan);

}  // namespace ch
