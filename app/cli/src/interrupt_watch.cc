#include "interrupt_watch.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace ch {
namespace {

sigset_t InterruptSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// How often the watcher looks whether it should stop; it never delays an interrupt.
constexpr long kStopCheckNanoseconds = 100'000'000;

}  // namespace

void BlockInterruptSignals() {
  const sigset_t signals = InterruptSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt)
    : onInterrupt_(std::move(onInterrupt)), watcher_(&InterruptWatch::Watch, this) {}

InterruptWatch::~InterruptWatch() {
  stopping_ = true;
  watcher_.join();
}

void InterruptWatch::Watch() {
  const sigset_t signals = InterruptSignals();
  const timespec wait{0, kStopCheckNanoseconds};
  while (!stopping_.load()) {
    if (sigtimedwait(&signals, nullptr, &wait) > 0) {
      if (interrupted_.exchange(true)) {
        std::_Exit(128 + SIGINT);  // a second interrupt: the user will not wait
      }
      onInterrupt_();
    }
  }
}

}  // namespace ch
