/*
 * Reads the process's peak resident set from getrusage and its current one from /proc.
 */
#include "memory_use.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace ch {

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long CurrentResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long totalPages = 0;
  long residentPages = -1;
  if (!(statm >> totalPages >> residentPages)) {
    return -1;
  }
  // statm counts pages: with 4096-byte pages, 300 resident pages give 1200 KiB.
  return residentPages * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace ch
