// The shared state behind CancelSwitch copies.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace ch {

struct CancelState {
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  // The multi handles of the threads bound to this switch right now, woken by Cancel().
  std::vector<CURLM*> boundThreads;

  void Bind(CURLM* multi);
  void Unbind(CURLM* multi);
  void Cancel();
};

}  // namespace ch
