/*
 * Times the curl tool fetching a list of addresses in one spawned process. FetchWithCurlCli writes
 * a config that names each address and sends each body to /dev/null. It then spawns curl without a
 * shell, with standard output going to a codes file, and waits for it to end. Finally it counts
 * the 200 status codes that -w wrote there, one per transfer.
 */
#include "curl_cli_fetch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>

// This is passed to posix_spawnp so curl inherits this process's environment.
extern char** environ;

namespace ch {
namespace {

void WriteConfig(const std::vector<std::string>& addresses, const std::string& path) {
  std::ofstream config(path, std::ios::trunc);
  for (const std::string& address : addresses) {
    config << "url = \"" << address << "\"\noutput = \"/dev/null\"\n";
  }
}

// Runs the command without a shell, standard output to `outputPath`; the exit status, or -1.
int RunToEnd(std::vector<std::string> arguments, const std::string& outputPath) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null. Standard output goes to outputPath, which is created or
  // truncated, so an earlier run's codes are never counted.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t process = -1;
  const int failed = posix_spawnp(&process, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    return -1;
  }
  int status = 0;
  // A failed wait and a process ended by a signal both give -1.
  if (waitpid(process, &status, 0) != process || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// The write-out file holds one status code per line.
int CountOkResponses(const std::string& path) {
  std::ifstream codes(path);
  int ok = 0;
  std::string code;
  while (codes >> code) {
    ok += code == "200" ? 1 : 0;
  }
  return ok;
}

}  // namespace

CurlCliRun FetchWithCurlCli(const std::vector<std::string>& addresses,
                            const std::string& workDirectory, int parallelMax) {
  const std::string configPath = workDirectory + "/addresses.curlrc";
  const std::string codesPath = workDirectory + "/status-codes.txt";
  WriteConfig(addresses, configPath);
  CurlCliRun run;
  // -q first: no ~/.curlrc, so the run depends on nothing but the listed addresses.
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> command = {"curl",          "-q", "-s", "--no-progress-meter", "-w",
                                      "%{http_code}\n"};
  // With parallelMax at 0, no parallel options are added and curl fetches the addresses in turn.
  if (parallelMax > 0) {
    command.insert(command.end(), {"--parallel", "--parallel-max", std::to_string(parallelMax)});
  }
  command.insert(command.end(), {"--config", configPath});
  run.exitStatus = RunToEnd(command, codesPath);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.okResponses = CountOkResponses(codesPath);
  return run;
}

}  // namespace ch
