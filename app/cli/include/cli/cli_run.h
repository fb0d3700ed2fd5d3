// The command line's whole run: options, the harvest, its output and its exit code.
#pragma once

namespace ch {

// Runs course-harvest-cli with the process's arguments; returns its exit code. Ctrl+C (SIGINT)
// or SIGTERM cancels the run within a second: no output file is left behind, what a download
// finished stays, and the exit code is 130.
int RunCli(int argc, char** argv);

}  // namespace ch
