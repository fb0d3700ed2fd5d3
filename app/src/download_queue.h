// The window's downloads: lessons queued from any number of menu clicks, downloaded one after the
// other on a worker thread of their own (each lesson's segments several at a time), each lesson
// cancellable on its own or all at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "download/download_progress.h"
#include "download/lesson_downloader.h"

namespace ch {

struct DownloadJob {
  LessonVideo video;
  std::filesystem::path folder;
};

// The same lesson into the same folder is one download.
std::string DownloadKey(const DownloadJob& job);

class DownloadQueue {
 public:
  // Called with each change of a lesson's progress (states at once, byte counts a few times a
  // second): on the worker, and with the waiting state on the enqueuing thread under the queue's
  // lock. It must not block, nor call back into the queue.
  using ProgressHandler = std::function<void(const std::string& key, const LessonProgress&)>;

  explicit DownloadQueue(ProgressHandler onProgress);
  // Cancels everything and joins the worker.
  ~DownloadQueue();
  DownloadQueue(const DownloadQueue&) = delete;
  DownloadQueue& operator=(const DownloadQueue&) = delete;

  // Queues the lesson and reports it waiting; false, without queuing, while the same lesson is
  // queued or downloading, or once the queue has stopped.
  bool Enqueue(DownloadJob job);
  // Cancels the lesson, queued or downloading; what it fetched stays for a later run.
  void Cancel(const std::string& key);
  void CancelAll();
  // True while anything is queued or downloading.
  bool Busy() const;
  // Cancels everything and refuses later jobs; returns at once.
  void Stop();

 private:
  struct Entry {
    DownloadJob job;
    DownloadCancel cancel;
  };

  void WorkerMain();
  bool TakeNext(Entry& next);
  void Finish(const std::string& key);

  ProgressHandler onProgress_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> order_;
  std::map<std::string, Entry> active_;  // queued or downloading, by key
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace ch
