// Running transfers on the calling thread: one multi handle per thread keeps the thread's open
// connections from one request to the next, and lets another thread interrupt its waiting.
#pragma once

#include <curl/curl.h>

#include <memory>

#include "http/cancel_switch.h"

namespace ch {

// The calling thread's multi handle, made on first use and released when the thread ends; null
// when libcurl could not make one.
CURLM* ThisThreadMulti();

// The switch state that the calling thread's requests are bound to, or null.
std::shared_ptr<CancelSwitch::State> ThisThreadCancelState();
void SetThisThreadCancelState(std::shared_ptr<CancelSwitch::State> state);

// Runs the transfer of `easy` to its end on the calling thread's multi handle and gives its
// result; CURLE_ABORTED_BY_CALLBACK as soon as the thread's switch is set.
CURLcode RunTransfer(CURL* easy);

}  // namespace ch
