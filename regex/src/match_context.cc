#include "match_context.h"

#include <limits>

namespace ch {
namespace {

constexpr uint32_t kBaseMatchLimit = 10'000'000;
constexpr uint32_t kMatchStepsPerByte = 4;
// Only the interpreter uses the heap limit (the JIT backtracks on its stack).
constexpr uint32_t kHeapLimitKibibytes = 256 * 1024;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;

// The JIT stack lives as long as the context that points at it, per thread, because one JIT stack
// must never serve two searches at once.
struct ThreadMatchSetup {
  ThreadMatchSetup()
      : stack(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr)),
        context(pcre2_match_context_create(nullptr)) {
    if (context == nullptr) {
      return;
    }
    // Without a stack of its own the JIT uses 32 KiB of the machine stack: smaller, still safe.
    if (stack != nullptr) {
      pcre2_jit_stack_assign(context.get(), nullptr, stack.get());
    }
    pcre2_set_heap_limit(context.get(), kHeapLimitKibibytes);
  }

  JitStackHolder stack;
  MatchContextHolder context;  // freed before the stack it points at
};

}  // namespace

uint32_t MatchLimitFor(std::size_t subjectLength) {
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  const std::size_t roomPerByte = (kMax - kBaseMatchLimit) / kMatchStepsPerByte;
  return subjectLength >= roomPerByte
             ? kMax
             : kBaseMatchLimit + static_cast<uint32_t>(subjectLength) * kMatchStepsPerByte;
}

pcre2_match_context* ThreadMatchContext(std::size_t subjectLength) {
  thread_local ThreadMatchSetup setup;
  if (setup.context != nullptr) {
    pcre2_set_match_limit(setup.context.get(), MatchLimitFor(subjectLength));
  }
  return setup.context.get();
}

}  // namespace ch
