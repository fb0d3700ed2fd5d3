// A TCP server on a free port of 127.0.0.1 whose answers are written byte by byte by the test:
// for faults no real server makes on purpose (resets, silence, broken headers) and for seeing a
// request exactly as it arrived.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ch {

// One accepted connection, handed to the server's handler on a thread of its own.
class RawConnection {
 public:
  RawConnection(int socket, const std::atomic<bool>& stopping);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // The next request's head, up to and including its empty line; "" when the peer closed the
  // connection or the server stopped first.
  std::string ReadRequestHead();
  // Exactly `count` more bytes (fewer when the peer closed or the server stopped first).
  std::string ReadBytes(std::size_t count);
  // Sends all of `bytes`; false when the peer is gone.
  bool Send(std::string_view bytes);
  // Ends the connection with a reset instead of an orderly close.
  void Reset();
  // Blocks until the peer closes the connection or the server stops; reads and drops what comes.
  void WaitUntilClosed();

 private:
  // Waits for bytes; false when the server stops or the peer is gone.
  bool ReadMore();

  int socket_;
  const std::atomic<bool>& stopping_;
  std::string pending_;
};

class RawSocketServer {
 public:
  using Handler = std::function<void(RawConnection&)>;

  // Listens at once; every connection runs `handler` on its own thread, and is closed when the
  // handler returns. Throws std::runtime_error when it cannot listen.
  explicit RawSocketServer(Handler handler);
  // Stops accepting, makes every blocked read return and waits for the handlers.
  ~RawSocketServer();
  RawSocketServer(const RawSocketServer&) = delete;
  RawSocketServer& operator=(const RawSocketServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:port" followed by `path`.
  std::string Url(std::string_view path) const;
  int ConnectionsAccepted() const { return accepted_.load(); }

 private:
  void AcceptLoop();

  Handler handler_;
  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// A port of 127.0.0.1 that nothing listened on a moment ago.
int FreeLoopbackPort();

}  // namespace ch
