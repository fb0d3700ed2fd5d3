// Runs harvests one after the other on a worker thread of their own.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "harvest/harvest.h"

namespace ch {

class CancelSwitch;

// Runs harvests one after the other on one worker thread, so that runs never interleave on the
// shared `linkMatcher`, list and arrays. The window thread never waits on the worker except in
// Stop(), after the window has stopped serving the worker's calls.
class HarvestRunner {
 public:
  // `onIdle`, when given, is called on the worker each time the last queued run has ended and no
  // other is queued; it must not call back into the runner.
  HarvestRunner(HarvestWindow& window, RegexObject& linkMatcher,
                std::function<void()> onIdle = nullptr);
  HarvestRunner(const HarvestRunner&) = delete;
  HarvestRunner& operator=(const HarvestRunner&) = delete;
  ~HarvestRunner();

  // The button's handler: queues one run and returns at once. A press during a run queues one
  // more run behind it; each run reads the URL box when it starts.
  void StartHarvest();
  // True when no run is queued or in progress.
  bool IsIdle();
  // Blocks until no run is queued or in progress.
  void WaitUntilIdle();
  // Drops the queued runs and aborts the request in flight; returns at once. Later presses are
  // ignored. Idempotent.
  void RequestStop();
  // RequestStop(), then joins the worker. Call it only once the window refuses the harvest's
  // calls. Idempotent.
  void Stop();

 private:
  void HarvestThreadMain();
  bool TakeNextRun();
  bool EndRun();

  HarvestWindow& window_;
  RegexObject& linkMatcher_;
  std::function<void()> onIdle_;
  std::unique_ptr<CancelSwitch> cancel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int queuedRuns_ = 0;
  bool running_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace ch
