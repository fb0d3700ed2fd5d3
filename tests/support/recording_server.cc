/*
 * Records every request that reaches a RawSocketServer and answers each one with the fixed
 * response. Serve loops per connection: it reads the head, then exactly the body length the head
 * announces, stores a copy under the mutex and sends the response. It stops when the peer closes
 * or a send fails.
 */
#include "recording_server.h"

#include <cctype>

namespace ch {
namespace {

// The Content-Length a request head announces, in any letter case; 0 without one.
std::size_t AnnouncedBodyLength(const std::string& head) {
  std::string lower = head;
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // Searching the folded copy for the leading CRLF means the header is found only on a line after
  // the request line. name + 17 points just past the colon in the original head.
  const std::size_t name = lower.find("\r\ncontent-length:");
  if (name == std::string::npos) {
    return 0;
  }
  // stoul skips the space after the colon and stops at the CR. Example: "Content-Length: 5\r\n"
  // gives 5.
  return std::stoul(head.substr(name + 17));
}

}  // namespace

RecordingServer::RecordingServer(std::string response)
    : response_(std::move(response)),
      server_([this](RawConnection& connection) { Serve(connection); }) {}

std::vector<std::string> RecordingServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RecordingServer::Serve(RawConnection& connection) {
  for (;;) {
    std::string request = connection.ReadRequestHead();
    if (request.empty()) {
      return;
    }
    // A head without Content-Length reads 0 more bytes, so the next head starts right after this
    // one.
    request += connection.ReadBytes(AnnouncedBodyLength(request));
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    if (!connection.Send(response_)) {
      return;
    }
  }
}

}  // namespace ch
