#include "cancel_state.h"

#include <algorithm>

namespace ch {

void CancelState::Bind(CURLM* multi) {
  std::lock_guard lock(mutex);
  boundThreads.push_back(multi);
}

void CancelState::Unbind(CURLM* multi) {
  std::lock_guard lock(mutex);
  auto found = std::find(boundThreads.begin(), boundThreads.end(), multi);
  if (found != boundThreads.end()) {
    boundThreads.erase(found);
  }
}

void CancelState::Cancel() {
  cancelled.store(true);
  // A wake-up sent while the thread is not polling is kept until its next poll, so a thread
  // between its check of the flag and its poll still returns at once.
  std::lock_guard lock(mutex);
  for (CURLM* multi : boundThreads) {
    curl_multi_wakeup(multi);
  }
}

}  // namespace ch
