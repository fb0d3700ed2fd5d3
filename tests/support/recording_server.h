// A server that answers every request with one fixed response and keeps each request exactly as
// it arrived, for tests of what a client sends.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "raw_socket_server.h"

namespace ch {

// "HTTP/1.1 200 OK" with the body "ok".
inline constexpr char kPlainOkResponse[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

class RecordingServer {
 public:
  // Keeps connections open for further requests, as a keep-alive server does.
  explicit RecordingServer(std::string response = kPlainOkResponse);

  std::string Url(std::string_view path) const { return server_.Url(path); }
  int Port() const { return server_.Port(); }
  int ConnectionsAccepted() const { return server_.ConnectionsAccepted(); }
  // Every request so far: its head, then the body its Content-Length announced.
  std::vector<std::string> Requests() const;

 private:
  void Serve(RawConnection& connection);

  const std::string response_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  RawSocketServer server_;  // last: stops before the members its handler uses go
};

}  // namespace ch
