#include "lesson_pages.h"

#include <map>

#include "http/cancel_switch.h"
#include "http/transfer_batch.h"

namespace ch {
namespace {

void FetchOneAfterAnother(const std::vector<Text>& addresses, const FetchOptions& options,
                          const std::function<void(int, FetchedPage)>& deliver) {
  for (std::size_t i = 0; i < addresses.size() && !ThisThreadIsCancelled(); ++i) {
    deliver(static_cast<int>(i) + 1, FetchPage(addresses[i], options));
  }
}

void FetchSeveralAtOnce(const std::vector<Text>& addresses, int jobs, const FetchOptions& options,
                        const std::function<void(int, FetchedPage)>& deliver) {
  const int count = static_cast<int>(addresses.size());
  // Lessons from `nextToDeliver` up to `nextToAdd` are in flight or waiting: a bounded window, so
  // that memory follows `jobs`, not the length of the course.
  const int window = 2 * jobs;
  TransferBatch batch(jobs, options);
  int nextToAdd = 1;
  int nextToDeliver = 1;
  std::map<int, FetchedPage> fetched;
  const auto topUp = [&] {
    for (; nextToAdd <= count && nextToAdd < nextToDeliver + window; ++nextToAdd) {
      batch.Add(static_cast<std::uint64_t>(nextToAdd), {addresses[nextToAdd - 1]});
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
      deliver(nextToDeliver++, std::move(page));
    }
    topUp();
  }
}

}  // namespace

void FetchLessonPages(const std::vector<Text>& addresses, int jobs, const FetchOptions& options,
                      const std::function<void(int, FetchedPage)>& deliver) {
  if (jobs <= 1) {
    FetchOneAfterAnother(addresses, options, deliver);
  } else {
    FetchSeveralAtOnce(addresses, jobs, options, deliver);
  }
}

}  // namespace ch
