/*
 * Walks this process's open descriptors in /proc/self/fd to find the listening IPv4 socket on a
 * port, then calls listen() on it again to enlarge its queue.
 */
#include "listen_backlog.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace ch {
namespace {

bool IsListenerOn(int fd, int port) {
  int listening = 0;
  socklen_t size = sizeof listening;
  // SO_ACCEPTCONN separates a listening socket from a connected one that happens to share the
  // local port.
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0) {
    return false;
  }
  sockaddr_in address{};
  socklen_t length = sizeof address;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         address.sin_family == AF_INET && ntohs(address.sin_port) == port;
}

}  // namespace

bool RaiseListenBacklog(int port, int backlog) {
  std::error_code error;
  // When the directory cannot be read, error is set and the loop runs zero times, giving false.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const int fd = std::stoi(entry.path().filename().string());
    // listen() on a socket that already listens only changes its queue.
    if (IsListenerOn(fd, port) && listen(fd, backlog) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace ch
