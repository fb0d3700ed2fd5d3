#include "loopback_server.h"

#include <chrono>
#include <stdexcept>

namespace ch {
namespace {

std::unique_ptr<httplib::Server> MakeServer(const std::optional<CertificateFiles>& tls) {
  if (!tls) {
    return std::make_unique<httplib::Server>();
  }
  auto server =
      std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->privateKey.c_str());
  if (!server->is_valid()) {
    throw std::runtime_error("the https server does not accept its certificate");
  }
  return server;
}

}  // namespace

LoopbackServer::LoopbackServer(const Routes& routes, const std::optional<CertificateFiles>& tls)
    : server_(MakeServer(tls)), tls_(tls.has_value()) {
  // stop() waits for every idle keep-alive connection to time out; a short wait keeps tests quick.
  server_->set_keep_alive_timeout(1);
  server_->set_keep_alive_max_count(100000);
  // Without it the body waits for the client's delayed acknowledgement of the head.
  server_->set_tcp_nodelay(true);
  routes(*server_);
  // Counted before the answer goes out, so a client that has its answer finds it counted.
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    std::lock_guard lock(mutex_);
    clientPorts_.insert(request.remote_port);
    ++requests_;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    throw std::runtime_error("no free loopback port");
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the server runs would be lost and the thread never end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

LoopbackServer::~LoopbackServer() {
  server_->stop();
  thread_.join();
}

std::string LoopbackServer::Url(std::string_view path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

int LoopbackServer::ConnectionsUsed() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(clientPorts_.size());
}

int LoopbackServer::RequestsReceived() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace ch
