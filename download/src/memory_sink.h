// A whole small body (a playlist, a key) collected in memory, up to a bound.
#pragma once

#include <string>

#include "checked_sink.h"

namespace ch {

class MemorySink : public CheckedSink {
 public:
  MemorySink(std::string url, uint64_t mostBytes, const DownloadCancel& cancel)
      : CheckedSink(Request{std::move(url), std::nullopt, false, mostBytes, ""}, cancel, nullptr) {}

  const std::string& Body() const { return body_; }
  std::string TakeBody() { return std::move(body_); }
  // The address after redirections (the requested one when the fetcher gave none).
  const std::string& FinalUrl() const {
    return Answer().finalUrl.empty() ? Asked().url : Answer().finalUrl;
  }

 protected:
  Status Open(const Accepted&) override { return Done{}; }
  Status Take(std::string_view bytes) override {
    body_.append(bytes);
    return Done{};
  }
  Status Finish() override { return Done{}; }

 private:
  std::string body_;
};

}  // namespace ch
