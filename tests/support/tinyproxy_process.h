// A real HTTP proxy for tests: tinyproxy in the foreground on a free port of 127.0.0.1.
#pragma once

#include <sys/types.h>

#include <string>

#include "temp_directory.h"

namespace ch {

class TinyproxyProcess {
 public:
  // Starts /usr/bin/tinyproxy allowing clients from 127.0.0.1 and tunnels (CONNECT) to
  // `tunnelPort` only; returns once it accepts connections. Throws std::runtime_error when it
  // does not start.
  explicit TinyproxyProcess(int tunnelPort);
  // Ends the process and waits for it.
  ~TinyproxyProcess();
  TinyproxyProcess(const TinyproxyProcess&) = delete;
  TinyproxyProcess& operator=(const TinyproxyProcess&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:port", as a request's proxy text.
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Everything the proxy has logged so far (each request it handled is named there).
  std::string Log() const;

 private:
  bool Start(int tunnelPort);

  TempDirectory directory_;
  int port_ = -1;
  pid_t process_ = -1;
};

}  // namespace ch
