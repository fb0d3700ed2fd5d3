/*
 * Runs a server in a child process started from the running test binary, and learns its port
 * through a file. The constructor starts /proc/self/exe with the given arguments, passing
 * StartCommand the path of "server-port" in the temporary directory. It then rereads that file
 * every 10 ms for up to 30 seconds until it holds a positive number. On the child side,
 * ServeUntilEnded prints that number and sleeps until SIGTERM. Both the destructor and a
 * constructor timeout send SIGTERM and wait for the child to end.
 */
#include "child_server.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "run_command.h"

namespace ch {

ChildServer::ChildServer(const TempDirectory& directory,
                         const std::vector<std::string>& arguments) {
  const std::string output = directory.File("server-port");
  std::vector<std::string> command = {"/proc/self/exe"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  process_ = StartCommand(command, output);
  if (process_ == -1) {
    throw std::runtime_error("the server process did not start");
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (port_ <= 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A fresh stream on each pass sees whatever the child has written since. A file not yet
    // written yields no positive number, so the loop goes on.
    std::ifstream(output) >> port_;
  }
  // A child that printed no port in time is ended and reaped before the throw, since no destructor
  // runs for a half-built object.
  if (port_ <= 0) {
    kill(process_, SIGTERM);
    WaitForCommand(process_);
    throw std::runtime_error("the server process printed no port");
  }
}

ChildServer::~ChildServer() {
  kill(process_, SIGTERM);
  WaitForCommand(process_);
}

std::string ChildServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void ServeUntilEnded(int port) {
  // The port goes out as one line followed by a flush, so the parent can read it while this
  // process keeps running.
  std::printf("%d\n", port);
  std::fflush(stdout);
  for (;;) {
    pause();  // the server's own threads answer; SIGTERM ends the process
  }
}

}  // namespace ch
