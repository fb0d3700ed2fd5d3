// The baseline: the curl command-line tool fetching a list of addresses in one process, one
// after the other over a reused connection, discarding the bodies.
#pragma once

#include <string>
#include <vector>

namespace ch {

struct CurlCliRun {
  double seconds = 0;   // from starting the process to its end
  int exitStatus = -1;  // -1 when it could not be started or did not exit normally
  int okResponses = 0;  // answers with status 200
};

// Writes a curl config file listing `addresses` into `workDirectory`, then runs
// `curl -q -s --config FILE` once and times it; with `parallelMax` above 0, with
// `--parallel --parallel-max N` as well. The work directory must exist and be writable.
CurlCliRun FetchWithCurlCli(const std::vector<std::string>& addresses,
                            const std::string& workDirectory, int parallelMax = 0);

}  // namespace ch
