/*
 * Starts programs through posix_spawnp, with standard input from /dev/null and standard output and
 * standard error sent to one file, and waits for them. RunCommand is StartCommand followed by
 * WaitForCommand.
 */
#include "run_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace ch {

pid_t StartCommand(const std::vector<std::string>& arguments, const std::string& outputFile) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    // posix_spawnp takes non-const char pointers. These point into `arguments`, which outlives the
    // spawn call.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const char* output = outputFile.empty() ? "/dev/null" : outputFile.c_str();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The file is truncated on every run and created with mode 0644.
  posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The file actions run in order in the child, so descriptor 2 duplicates the file that was just
  // opened as 1.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t process = -1;
  const int error = posix_spawnp(&process, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns an error number rather than setting errno.
  return error == 0 ? process : -1;
}

int WaitForCommand(pid_t process) {
  int status = 0;
  // Retries when a signal interrupts the wait. Any other failure gives −1.
  while (waitpid(process, &status, 0) == -1) {
    if (errno != EINTR) {
      return -1;
    }
  }
  // A process ended by a signal gives −1 rather than a status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunCommand(const std::vector<std::string>& arguments, const std::string& outputFile) {
  const pid_t process = StartCommand(arguments, outputFile);
  return process == -1 ? -1 : WaitForCommand(process);
}

}  // namespace ch
