// An httplib server on a free port of 127.0.0.1, serving on a thread of its own from construction
// to destruction.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "self_signed_certificate.h"

namespace ch {

class LoopbackServer {
 public:
  using Routes = std::function<void(httplib::Server&)>;

  // Registers the routes, binds a free port and returns once the server is accepting. With
  // `tls`, an https server with that certificate. Throws std::runtime_error when it cannot start.
  // A connection may carry any number of requests; one idle for 1 s is closed (and the
  // destructor waits that long for an idle one).
  explicit LoopbackServer(const Routes& routes,
                          const std::optional<CertificateFiles>& tls = std::nullopt);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:port" (https for a TLS server) followed by `path`.
  std::string Url(std::string_view path) const;
  // How many connections the requests so far came over (distinct client ports).
  int ConnectionsUsed() const;
  // How many requests arrived so far.
  int RequestsReceived() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::set<int> clientPorts_;
  int requests_ = 0;
};

}  // namespace ch
