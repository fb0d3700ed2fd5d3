#include "body_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace ch {
namespace {

// A server's Content-Length is not trusted with more memory than this before the bytes come.
constexpr curl_off_t kLargestReservation = 64 * 1024 * 1024;
// Bodies from this size on ask for the kernel's huge pages.
constexpr std::size_t kHugePageWorthyBytes = 8 * 1024 * 1024;

// A large body is written once, front to back: huge pages spare it most of its page faults,
// which otherwise cost more than receiving the bytes.
void AdviseHugePages(const char* start, std::size_t size) {
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t first = (address + pageSize - 1) & ~(pageSize - 1);
  const std::uintptr_t end = (address + size) & ~(pageSize - 1);
  if (first < end) {
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  }
}

}  // namespace

void PrepareBodyBuffer(ByteSet& body, curl_off_t announcedLength) {
  if (announcedLength <= 0) {
    return;
  }
  const auto reserved = static_cast<std::size_t>(std::min(announcedLength, kLargestReservation));
  body.Reserve(reserved);
  if (reserved >= kHugePageWorthyBytes) {
    AdviseHugePages(body.View().data(), reserved);
  }
}

}  // namespace ch
