// Fetching a run's lesson pages, one at a time or several at once, delivered in page order.
#pragma once

#include <functional>

#include "harvest/lesson.h"
#include "http/page_request.h"

namespace ch {

// For lessons 1 to `count`: `prepare(k)` gives lesson k with its lesson address, called in order
// just before its page is requested (so the first request does not wait for the whole course to
// be cut out); `deliver(lesson, page)` receives each lesson with its page, in order, as soon as it
// and every lesson before it are fetched. With `jobs` of 1, each page is requested after the one
// before it was delivered; with more, up to `jobs` requests are in flight and at most twice as
// many lessons wait for their turn. A cancel of the calling thread ends the delivery early.
void FetchLessonPages(int count, int jobs, const FetchOptions& options,
                      const std::function<Lesson(int)>& prepare,
                      const std::function<void(Lesson, FetchedPage)>& deliver);

}  // namespace ch
