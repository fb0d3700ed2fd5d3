/*
 * Sets up a loopback listener with a backlog of 0 that never accepts, then fills its queue with
 * nonblocking connection attempts so that later attempts to reach the port get no answer. The
 * listener and the filler sockets stay open for the object's whole life and are closed together in
 * the destructor.
 */
#include "hanging_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ch {
namespace {

// Connections queued before the queue counts as full (a backlog of 0 still takes one).
constexpr int kQueueFillers = 2;

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

}  // namespace

HangingListener::HangingListener() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 makes the kernel pick a free port. getsockname then writes the chosen port back into
  // `address`.
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof(address);
  if (listener_ == -1 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 0) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on a loopback port");
  }
  port_ = ntohs(address.sin_port);
  for (int i = 0; i < kQueueFillers; ++i) {
    // Nonblocking, so connect returns at once instead of waiting on a handshake that a full queue
    // would leave pending. Each filler stays open until the destructor, so it keeps its queue
    // slot.
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_in target = LoopbackAddress(port_);
    connect(filler, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    queueFillers_.push_back(filler);
  }
}

HangingListener::~HangingListener() {
  for (int filler : queueFillers_) {
    close(filler);
  }
  close(listener_);
}

std::string HangingListener::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace ch
