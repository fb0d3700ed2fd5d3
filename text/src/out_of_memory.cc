#include <cstdlib>
#include <mutex>

#include "text/runtime_error.h"
#include "text/storage.h"

namespace ch {

void DieOutOfMemory(std::size_t requestedBytes) {
  // Building the report needs a little memory itself; should that fail too, end at once.
  thread_local bool reporting = false;
  if (!reporting) {
    reporting = true;
    // A second thread that runs out of memory waits here until the first has ended the process.
    static std::mutex oneReport;
    oneReport.lock();
    ReportRuntimeError(0, OutOfMemoryMessage(requestedBytes));
  }
  std::_Exit(-1);
}

}  // namespace ch
