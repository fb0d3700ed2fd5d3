#include "download_queue.h"

#include "fetcher/http_fetcher.h"

namespace ch {
namespace {

// Hands a lesson's progress on under its key.
class KeyedObserver : public DownloadObserver {
 public:
  KeyedObserver(std::string key, const DownloadQueue::ProgressHandler& onProgress)
      : key_(std::move(key)), onProgress_(onProgress) {}
  void LessonChanged(const LessonProgress& progress) override { onProgress_(key_, progress); }

 private:
  std::string key_;
  const DownloadQueue::ProgressHandler& onProgress_;
};

}  // namespace

std::string DownloadKey(const DownloadJob& job) {
  return job.folder.string() + '\n' + job.video.address;
}

DownloadQueue::DownloadQueue(ProgressHandler onProgress)
    : onProgress_(std::move(onProgress)), worker_(&DownloadQueue::WorkerMain, this) {}

DownloadQueue::~DownloadQueue() {
  Stop();
  worker_.join();
}

bool DownloadQueue::Enqueue(DownloadJob job) {
  const std::string key = DownloadKey(job);
  LessonProgress waiting;
  waiting.number = job.video.number;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || active_.contains(key)) {
      return false;
    }
    // Reported before the worker can take the lesson, so that no later report of it comes first.
    onProgress_(key, waiting);
    active_.emplace(key, Entry{std::move(job), DownloadCancel()});
    order_.push_back(key);
  }
  changed_.notify_all();
  return true;
}

void DownloadQueue::Cancel(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto found = active_.find(key);
  if (found != active_.end()) {
    found->second.cancel.Cancel();
  }
}

void DownloadQueue::CancelAll() {
  std::lock_guard lock(mutex_);
  for (auto& [key, entry] : active_) {
    entry.cancel.Cancel();
  }
}

bool DownloadQueue::Busy() const {
  std::lock_guard lock(mutex_);
  return !active_.empty();
}

void DownloadQueue::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [key, entry] : active_) {
      entry.cancel.Cancel();
    }
  }
  changed_.notify_all();
}

bool DownloadQueue::TakeNext(Entry& next) {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !order_.empty() || (stopping_ && active_.empty()); });
    if (order_.empty()) {
      return false;
    }
    const std::string key = order_.front();
    order_.pop_front();
    // A key in the order stays active until the worker finishes it; a find keeps the worker
    // alive should that ever not hold.
    if (const auto found = active_.find(key); found != active_.end()) {
      next = found->second;  // a copy shares the cancel with the entry
      return true;
    }
  }
}

void DownloadQueue::Finish(const std::string& key) {
  std::lock_guard lock(mutex_);
  active_.erase(key);
}

void DownloadQueue::WorkerMain() {
  Entry next;
  while (TakeNext(next)) {
    const std::string key = DownloadKey(next.job);
    KeyedObserver observer(key, onProgress_);
    // A cancelled lesson is reported cancelled without a transfer.
    const std::unique_ptr<SegmentFetcher> fetcher = MakeHttpFetcher({}, next.cancel);
    DownloadLesson(next.job.video, next.job.folder, DownloadSettings(), *fetcher, observer,
                   next.cancel);
    Finish(key);
  }
}

}  // namespace ch
