// Running other programs from tests and benchmarks, without a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ch {

// Starts `arguments` (the program, looked up on PATH, then its arguments) with standard input
// from /dev/null and standard output and error to `outputFile` (/dev/null when empty); the
// process id, or -1 when it could not be started.
pid_t StartCommand(const std::vector<std::string>& arguments, const std::string& outputFile = "");

// Runs `arguments` to its end, as StartCommand; its exit status, or -1 when it could not be
// started or did not exit normally.
int RunCommand(const std::vector<std::string>& arguments, const std::string& outputFile = "");

// Waits for the process to end; its exit status, or -1 when it did not exit normally.
int WaitForCommand(pid_t process);

}  // namespace ch
