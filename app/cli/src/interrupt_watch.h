// Ctrl+C and SIGTERM on a command line: instead of killing the process, they cancel its work, so
// that transfers end cleanly, no half output file is left and a download can resume.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace ch {

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread started after it;
// call it first thing in main, before any thread exists.
void BlockInterruptSignals();

// Watches for the blocked signals on a thread of its own and calls `onInterrupt` once, on that
// thread, at the first one; a second one ends the process at once with exit code 130.
class InterruptWatch {
 public:
  explicit InterruptWatch(std::function<void()> onInterrupt);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  bool Interrupted() const { return interrupted_.load(); }

 private:
  void Watch();

  std::function<void()> onInterrupt_;
  std::atomic<bool> interrupted_{false};
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace ch
