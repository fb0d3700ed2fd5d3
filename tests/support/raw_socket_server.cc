/*
 * Runs a raw TCP server on loopback. An acceptor thread polls the listener and starts one thread
 * per accepted socket; each thread wraps the socket in a RawConnection and calls the handler.
 * Every wait for data goes through WaitReadable, which polls in 20 ms slices and gives up once the
 * shared stopping_ flag is set. This lets the destructor set the flag and then join the acceptor
 * and every connection thread. A RawConnection keeps received bytes in pending_, so bytes beyond
 * one request stay there for the next ReadRequestHead or ReadBytes.
 */
#include "raw_socket_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ch {
namespace {

// How often blocked reads and the acceptor look at the stop flag.
constexpr int kPollMilliseconds = 20;

int ListenOnFreePort(int& port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // Port 0 in the zeroed address lets the kernel choose the port. A backlog of 64 lets many
  // connections queue up while the acceptor is busy.
  if (listener == -1 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener != -1) {
      close(listener);
    }
    throw std::runtime_error("cannot listen on a loopback port");
  }
  port = ntohs(address.sin_port);
  return listener;
}

// poll also reports a hangup or error as ready, so the following recv sees the close. A failed
// poll (-1) simply polls again until the flag is set.
bool WaitReadable(int socket, const std::atomic<bool>& stopping) {
  pollfd entry{socket, POLLIN, 0};
  while (!stopping.load()) {
    const int ready = poll(&entry, 1, kPollMilliseconds);
    if (ready > 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

RawConnection::RawConnection(int socket, const std::atomic<bool>& stopping)
    : socket_(socket), stopping_(stopping) {}

RawConnection::~RawConnection() {
  if (socket_ != -1) {
    close(socket_);
  }
}

bool RawConnection::ReadMore() {
  if (socket_ == -1 || !WaitReadable(socket_, stopping_)) {
    return false;
  }
  char buffer[16384];
  // One recv takes at most 16 KiB. Callers loop on ReadMore until they have what they need.
  const ssize_t count = recv(socket_, buffer, sizeof(buffer), 0);
  // 0 means the peer closed in order and a negative count means an error; either one ends reading.
  if (count <= 0) {
    return false;
  }
  pending_.append(buffer, static_cast<std::size_t>(count));
  return true;
}

std::string RawConnection::ReadRequestHead() {
  std::size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!ReadMore()) {
      return "";
    }
  }
  // end + 4 keeps the blank-line terminator. Example: with "GET / HTTP/1.1\r\n\r\nX" buffered, end
  // is 14, the head is 18 bytes and "X" stays in pending_.
  std::string head = pending_.substr(0, end + 4);
  pending_.erase(0, end + 4);
  return head;
}

std::string RawConnection::ReadBytes(std::size_t count) {
  while (pending_.size() < count && ReadMore()) {
  }
  // substr clamps to what is buffered, so when reading stopped early fewer than `count` bytes come
  // back.
  std::string bytes = pending_.substr(0, count);
  pending_.erase(0, bytes.size());
  return bytes;
}

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may write only part of the bytes, hence the loop. MSG_NOSIGNAL makes writing to a
    // closed peer fail with an error instead of raising SIGPIPE.
    const ssize_t sent = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void RawConnection::Reset() {
  // A zero linger time turns close() into a reset.
  linger immediately{1, 0};
  setsockopt(socket_, SOL_SOCKET, SO_LINGER, &immediately, sizeof(immediately));
  close(socket_);
  // Marks the socket as gone, so the destructor does not close it again and ReadMore returns
  // false.
  socket_ = -1;
}

void RawConnection::WaitUntilClosed() {
  while (ReadMore()) {
    // Dropping each chunk keeps pending_ from growing while the peer keeps sending.
    pending_.clear();
  }
}

RawSocketServer::RawSocketServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ListenOnFreePort(port_);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

RawSocketServer::~RawSocketServer() {
  // The flag goes first so that every WaitReadable ends within a poll slice. The acceptor is
  // joined before connections_ is walked, so no thread can be added during the walk.
  stopping_.store(true);
  acceptor_.join();
  for (std::thread& connection : connections_) {
    connection.join();
  }
  close(listener_);
}

std::string RawSocketServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void RawSocketServer::AcceptLoop() {
  while (WaitReadable(listener_, stopping_)) {
    // A failed accept is skipped; the loop goes back to polling.
    const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket == -1) {
      continue;
    }
    accepted_.fetch_add(1);
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, socket] {
      // The RawConnection lives only for this lambda, so its socket closes as soon as the handler
      // returns.
      RawConnection connection(socket, stopping_);
      handler_(connection);
    });
  }
}

int FreeLoopbackPort() {
  int port = -1;
  // The listener is closed at once, so the port is free only until something else binds it.
  close(ListenOnFreePort(port));
  return port;
}

}  // namespace ch
