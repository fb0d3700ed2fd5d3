// The process's memory, in KiB.
#pragma once

namespace ch {

// The largest resident set the process has had so far (getrusage's ru_maxrss).
long PeakResidentKiB();
// The resident set now (/proc/self/statm); -1 when it cannot be read.
long CurrentResidentKiB();

}  // namespace ch
