/*
 * Runs one easy transfer at a time on the calling thread's multi handle. RunTransfer adds the
 * handle, and DriveUntilDone repeats perform, a look for the handle's finished message and a poll.
 * The handle is then removed, so the multi handle is free for the thread's next request.
 */
#include "thread_transfers.h"

#include <optional>

#include "curl_handles.h"
#include "http/page_access.h"
#include "thread_cancel_state.h"

namespace ch {
namespace {

// How long one poll may wait when curl itself has no earlier deadline; a cancel wakes it sooner.
constexpr int kPollMilliseconds = 1000;

std::optional<CURLcode> FinishedResult(CURLM* multi, CURL* easy) {
  int messagesLeft = 0;
  // Finished messages for any other handle are read and dropped.
  while (CURLMsg* message = curl_multi_info_read(multi, &messagesLeft)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
      return message->data.result;
    }
  }
  return std::nullopt;
}

CURLcode DriveUntilDone(CURLM* multi, CURL* easy) {
  for (;;) {
    // Checked before every perform, so a switch set during a poll ends the loop on the next pass.
    if (ThisThreadIsCancelled()) {
      return CURLE_ABORTED_BY_CALLBACK;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      return CURLE_FAILED_INIT;
    }
    if (std::optional<CURLcode> result = FinishedResult(multi, easy)) {
      return *result;
    }
    if (curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
      return CURLE_FAILED_INIT;
    }
  }
}

}  // namespace

CURLM* ThisThreadMulti() {
  InitializePageAccess();
  thread_local MultiHandle multi(curl_multi_init());
  return multi.get();
}

CURLcode RunTransfer(CURL* easy) {
  CURLM* multi = ThisThreadMulti();
  if (multi == nullptr) {
    return CURLE_OUT_OF_MEMORY;
  }
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    return CURLE_FAILED_INIT;
  }
  CURLcode result = DriveUntilDone(multi, easy);
  // Runs on every path after a successful add, the cancelled one included.
  curl_multi_remove_handle(multi, easy);
  return result;
}

}  // namespace ch
