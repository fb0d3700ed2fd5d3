/*
 * Runs tinyproxy as a child process for tests. Each start attempt picks a free loopback port,
 * writes a configuration and log path into the object's temporary directory, launches tinyproxy in
 * the foreground, and polls until the port accepts a connection or the child ends. The constructor
 * retries up to kStartAttempts times; the destructor terminates and reaps a running child.
 */
#include "tinyproxy_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "raw_socket_server.h"
#include "run_command.h"

namespace ch {
namespace {

constexpr char kTinyproxy[] = "/usr/bin/tinyproxy";
// Another process may take the free port first; a few tries settle that.
constexpr int kStartAttempts = 3;

bool Accepts(int port) {
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected =
      connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(client);
  return connected;
}

// WNOHANG keeps this from blocking; an exited child is reaped here, which is why Start then sets
// process_ to -1 so the destructor does not wait on it again.
bool HasEnded(pid_t process) {
  int status = 0;
  return waitpid(process, &status, WNOHANG) == process;
}

// ConnectPort limits CONNECT tunnels to tunnelPort; Listen and Allow keep both the listener and
// its clients on 127.0.0.1.
void WriteConfiguration(const std::string& file, int port, int tunnelPort, const std::string& log) {
  std::ofstream out(file);
  out << "Port " << port << "\n"
      << "Listen 127.0.0.1\n"
      << "Timeout 60\n"
      << "MaxClients 20\n"
      << "Allow 127.0.0.1\n"
      << "ConnectPort " << tunnelPort << "\n"
      << "LogFile \"" << log << "\"\n"
      << "LogLevel Connect\n";
}

}  // namespace

TinyproxyProcess::TinyproxyProcess(int tunnelPort) {
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (Start(tunnelPort)) {
      return;
    }
  }
  throw std::runtime_error("tinyproxy did not start");
}

bool TinyproxyProcess::Start(int tunnelPort) {
  // A new port and configuration on each attempt, since the previous port may have been taken.
  port_ = FreeLoopbackPort();
  const std::string configuration = directory_.File("tinyproxy.conf");
  WriteConfiguration(configuration, port_, tunnelPort, directory_.File("tinyproxy.log"));
  process_ = StartCommand({kTinyproxy, "-d", "-c", configuration}, directory_.File("output"));
  if (process_ == -1) {
    return false;
  }
  // Polls every 10 ms for up to 10 seconds; a child that exits during that time counts as a failed
  // start.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (HasEnded(process_)) {
      process_ = -1;
      return false;
    }
    if (Accepts(port_)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // On timeout the child is killed and reaped so that a retry does not leave it running.
  kill(process_, SIGKILL);
  WaitForCommand(process_);
  process_ = -1;
  return false;
}

TinyproxyProcess::~TinyproxyProcess() {
  if (process_ != -1) {
    kill(process_, SIGTERM);
    WaitForCommand(process_);
  }
}

std::string TinyproxyProcess::Log() const {
  std::ifstream in(directory_.File("tinyproxy.log"));
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

}  // namespace ch
