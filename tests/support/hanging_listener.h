// A port of 127.0.0.1 where connection attempts hang: it listens but its queue of waiting
// connections is full, so the kernel drops every further attempt to connect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ch {

class HangingListener {
 public:
  // Throws std::runtime_error when the port cannot be set up.
  HangingListener();
  ~HangingListener();
  HangingListener(const HangingListener&) = delete;
  HangingListener& operator=(const HangingListener&) = delete;

  // "http://127.0.0.1:port" followed by `path`.
  std::string Url(std::string_view path) const;

 private:
  int listener_ = -1;
  int port_ = -1;
  std::vector<int> queueFillers_;
};

}  // namespace ch
