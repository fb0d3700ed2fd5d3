// Fetching a run's lesson pages, one at a time or several at once, delivered in page order.
#pragma once

#include <functional>
#include <vector>

#include "http/page_request.h"
#include "text/text.h"

namespace ch {

// Fetches `addresses` (lesson k at index k - 1) and calls `deliver(k, page)` for k = 1, 2, ... in
// that order, each as soon as it and every lesson before it are fetched. With `jobs` of 1, each
// page is requested after the one before it was delivered; with more, up to `jobs` requests are
// in flight and at most twice as many fetched pages wait for their turn. A cancel of the calling
// thread ends the delivery early.
void FetchLessonPages(const std::vector<Text>& addresses, int jobs, const FetchOptions& options,
                      const std::function<void(int, FetchedPage)>& deliver);

}  // namespace ch
