/*
 * Fetches the pages of lessons 1 to count and hands each one to deliver in number order. It does
 * this either strictly one at a time or through a TransferBatch with several requests in flight.
 * On the parallel path, prepared lessons and fetched pages wait in two maps keyed by lesson
 * number, and a page that arrives early stays in fetched until every lower number has been
 * delivered. The serial path checks the thread's cancel switch before each lesson, and the
 * parallel one ends when batch.Next gives no result.
 */
#include "lesson_pages.h"

#include <map>

#include "http/cancel_switch.h"
#include "http/transfer_batch.h"

namespace ch {
namespace {

void FetchOneAfterAnother(int count, const FetchOptions& options,
                          const std::function<Lesson(int)>& prepare,
                          const std::function<void(Lesson, FetchedPage)>& deliver) {
  for (int number = 1; number <= count && !ThisThreadIsCancelled(); ++number) {
    Lesson lesson = prepare(number);
    FetchedPage page = FetchPage(lesson.lessonAddress, options);
    deliver(std::move(lesson), std::move(page));
  }
}

void FetchSeveralAtOnce(int count, int jobs, const FetchOptions& options,
                        const std::function<Lesson(int)>& prepare,
                        const std::function<void(Lesson, FetchedPage)>& deliver) {
  // Lessons from `nextToDeliver` up to `nextToAdd` are in flight or waiting: a bounded window, so
  // that memory follows `jobs`, not the length of the course.
  const int window = 2 * jobs;
  TransferBatch batch(jobs, options);
  int nextToAdd = 1;
  int nextToDeliver = 1;
  std::map<int, Lesson> prepared;
  std::map<int, FetchedPage> fetched;
  const auto topUp = [&] {
    // Adds lessons only while they lie less than window numbers past the next one to deliver.
    // Example: with jobs 3 the window is 6, so lessons 1 to 6 go out first; once 1 and 2 are
    // delivered, 7 and 8 follow.
    for (; nextToAdd <= count && nextToAdd < nextToDeliver + window; ++nextToAdd) {
      Lesson lesson = prepare(nextToAdd);
      batch.Add(static_cast<std::uint64_t>(nextToAdd), lesson.lessonAddress);
      prepared.emplace(nextToAdd, std::move(lesson));
    }
  };
  topUp();
  while (nextToDeliver <= count) {
    std::optional<BatchResult> result = batch.Next();
    if (!result) {
      return;  // cancelled
    }
    fetched[static_cast<int>(result->id)] = {BytesToText(std::move(result->body)),
                                             std::move(result->outcome)};
    for (auto ready = fetched.find(nextToDeliver); ready != fetched.end();
         ready = fetched.find(nextToDeliver)) {
      FetchedPage page = std::move(ready->second);
      fetched.erase(ready);
      const auto lesson = prepared.find(nextToDeliver);
      deliver(std::move(lesson->second), std::move(page));
      prepared.erase(lesson);
      ++nextToDeliver;
    }
    topUp();
  }
}

}  // namespace

void FetchLessonPages(int count, int jobs, const FetchOptions& options,
                      const std::function<Lesson(int)>& prepare,
                      const std::function<void(Lesson, FetchedPage)>& deliver) {
  // A jobs value of 0 or below also takes the serial path.
  if (jobs <= 1) {
    FetchOneAfterAnother(count, options, prepare, deliver);
  } else {
    FetchSeveralAtOnce(count, jobs, options, prepare, deliver);
  }
}

}  // namespace ch
