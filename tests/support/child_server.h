// A loopback server in a process of its own, so that a measured client shares neither memory nor
// threads with it: this very program started again with arguments that make it serve and print
// its port on standard output.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "temp_directory.h"

namespace ch {

class ChildServer {
 public:
  // Starts /proc/self/exe with `arguments` and waits until it has printed its port (its output
  // goes to a file in `directory`). Throws std::runtime_error when it does not start within 30 s.
  ChildServer(const TempDirectory& directory, const std::vector<std::string>& arguments);
  // Ends the process (SIGTERM) and waits for it.
  ~ChildServer();
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:port" followed by `path`.
  std::string Url(const std::string& path) const;

 private:
  pid_t process_ = -1;
  int port_ = 0;
};

// The child's side: prints the port `ChildServer` waits for, then serves until the process is
// ended.
[[noreturn]] void ServeUntilEnded(int port);

}  // namespace ch
