// Storage for the bytes of texts and byte sets. Every allocation goes through DyingAllocator, so
// that memory that cannot be obtained ends the process with the run-time error report instead of
// an exception that the callers were never written to expect.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string>

namespace ch {

// Shows "分配 N 字节内存失败!" through the run-time error report and ends the process with exit
// code -1 without running exit routines.
[[noreturn]] void DieOutOfMemory(std::size_t requestedBytes);

template <class T>
struct DyingAllocator {
  using value_type = T;

  DyingAllocator() = default;
  template <class U>
  DyingAllocator(const DyingAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t n) {
    // No object may be larger than PTRDIFF_MAX bytes; such a request cannot be met.
    constexpr std::size_t kLargest = std::numeric_limits<std::ptrdiff_t>::max();
    if (n > kLargest / sizeof(T)) {
      DieOutOfMemory(n > std::numeric_limits<std::size_t>::max() / sizeof(T)
                         ? std::numeric_limits<std::size_t>::max()
                         : n * sizeof(T));
    }
    void* memory = std::malloc(n * sizeof(T));
    if (memory == nullptr) {
      DieOutOfMemory(n * sizeof(T));
    }
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }

  friend bool operator==(const DyingAllocator&, const DyingAllocator&) { return true; }
};

using Bytes = std::basic_string<char, std::char_traits<char>, DyingAllocator<char>>;

}  // namespace ch
