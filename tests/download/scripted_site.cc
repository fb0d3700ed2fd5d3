/*
 * Runs one loop per connection that reads request heads until the client stops, logs each request
 * and answers it: after any delay whose part the path contains, the next scripted answer for the
 * path takes over, otherwise a put body or a file under the root is served whole or by range. The
 * mutex guards the put bodies, scripts, delays and log, which tests change while connections are
 * served; it is not held while sleeping, sending or reading a file. Midway, custom, dripping and
 * endless answers end their connection; others keep it open while sends succeed.
 */
#include "scripted_site.h"

#include <strings.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace ch {
namespace {

// The value of header `name` in a request head, "" when it is absent.
std::string HeaderValue(const std::string& head, const std::string& name) {
  // Skips the request line, then matches a header only when its name, compared without case, runs
  // exactly up to the colon, so "Range" does not match "Ranges:".
  std::istringstream lines(head);
  std::string line;
  std::getline(lines, line);  // the request line
  while (std::getline(lines, line)) {
    // getline keeps the CR of a CRLF line; it is stripped so the value does not end with it.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const size_t colon = line.find(':');
    if (colon != std::string::npos && colon == name.size() &&
        strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
      // Leading spaces after the colon are dropped; a value of only spaces gives "".
      const size_t start = line.find_first_not_of(' ', colon + 1);
      return start == std::string::npos ? "" : line.substr(start);
    }
  }
  return "";
}

std::string ReasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 429:
      return "Too Many Requests";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

std::string Head(int status, size_t length, const std::string& headers) {
  // Content-Length is always written; `headers` must end each of its lines with CRLF, and the last
  // CRLF closes the head.
  return "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status) +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n" + headers + "\r\n";
}

// The part of `body` that "bytes=a-b" or "bytes=a-" asks for; null when the range is not
// satisfiable.
std::optional<std::pair<size_t, size_t>> RangeOf(const std::string& range, size_t size) {
  unsigned long long first = 0;
  unsigned long long last = 0;
  // The two-number form is tried first, since "bytes=%llu-" also matches "bytes=a-b". For a
  // 10-byte body, "bytes=4-100" clamps the end to 9 and gives offset 4, length 6.
  if (sscanf(range.c_str(), "bytes=%llu-%llu", &first, &last) == 2) {
    last = std::min<unsigned long long>(last, size - 1);
  } else if (sscanf(range.c_str(), "bytes=%llu-", &first) == 1) {
    last = size - 1;
  } else {
    return std::nullopt;
  }
  // Checked only after parsing because size - 1 wraps around for an empty body; "bytes=12-" or
  // "bytes=5-3" on 10 bytes give null, which the caller turns into a 416.
  if (size == 0 || first >= size || last < first) {
    return std::nullopt;
  }
  return std::make_pair(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
}

}  // namespace

ScriptedSite::ScriptedSite(std::filesystem::path root)
    : root_(std::move(root)), server_([this](RawConnection& connection) { Serve(connection); }) {}

void ScriptedSite::Put(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  bodies_[path] = std::move(body);
}

void ScriptedSite::Script(const std::string& path, const Answer& answer, int times) {
  std::lock_guard lock(mutex_);
  // Appended rather than replaced: a path's scripts are used in order, the next taking over when
  // one is used up.
  scripts_[path].push_back({answer, times});
}

void ScriptedSite::Unscript(const std::string& path) {
  std::lock_guard lock(mutex_);
  scripts_.erase(path);
}

void ScriptedSite::Delay(const std::string& part, int milliseconds) {
  std::lock_guard lock(mutex_);
  delays_[part] = milliseconds;
}

std::vector<SiteRequest> ScriptedSite::Requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<SiteRequest> ScriptedSite::RequestsFor(const std::string& path) const {
  std::vector<SiteRequest> found;
  // Requests copies the log under the lock, so the filtering here runs without it.
  for (SiteRequest& request : Requests()) {
    if (request.path == path) {
      found.push_back(std::move(request));
    }
  }
  return found;
}

void ScriptedSite::Serve(RawConnection& connection) {
  for (;;) {
    const std::string head = connection.ReadRequestHead();
    if (head.empty()) {
      return;
    }
    SiteRequest request;
    std::istringstream requestLine(head);
    std::string method;
    requestLine >> method >> request.path;
    request.range = HeaderValue(head, "Range");
    request.referer = HeaderValue(head, "Referer");
    request.ifRange = HeaderValue(head, "If-Range");
    request.at = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex_);
      // Logged before answering, so a request is recorded even when its answer fails or stalls.
      log_.push_back(request);
    }
    // Entered and left around the answer alone, delay included, so MostInProgress counts requests
    // being answered at the same time.
    gauge_.Enter();
    const bool keepOpen = AnswerRequest(connection, request);
    gauge_.Leave();
    if (!keepOpen) {
      return;
    }
  }
}

bool ScriptedSite::AnswerRequest(RawConnection& connection, const SiteRequest& request) {
  if (const int delay = DelayFor(request.path); delay > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  }
  const std::optional<Answer> scripted = NextScripted(request.path);
  // A scripted status is answered even for a path with no body, and the connection stays open when
  // the send succeeds.
  if (scripted && scripted->kind == Answer::Kind::kStatus) {
    return connection.Send(Head(scripted->status, 0, scripted->headers));
  }
  const std::optional<std::string> body = Body(request.path);
  if (!body) {
    return connection.Send(Head(404, 0, ""));
  }
  // Custom, dripping and endless answers skip range handling and always close the connection.
  if (scripted && scripted->kind != Answer::Kind::kResetMidway &&
      scripted->kind != Answer::Kind::kStallMidway && scripted->kind != Answer::Kind::kWhole) {
    AnswerOddly(connection, request, *scripted, *body);
    return false;
  }
  size_t offset = 0;
  size_t length = body->size();
  int status = 200;
  std::string headers;
  const bool whole = scripted && scripted->kind == Answer::Kind::kWhole;
  if (!request.range.empty() && !whole) {
    const auto range = RangeOf(request.range, body->size());
    if (!range) {
      return connection.Send(
          Head(416, 0, "Content-Range: bytes */" + std::to_string(body->size()) + "\r\n"));
    }
    std::tie(offset, length) = *range;
    status = 206;
    headers = "Content-Range: bytes " + std::to_string(offset) + "-" +
              std::to_string(offset + length - 1) + "/" + std::to_string(body->size()) + "\r\n";
  }
  const std::string_view part = std::string_view(*body).substr(offset, length);
  if (!scripted || whole) {
    return connection.Send(Head(status, length, headers)) && connection.Send(part);
  }
  // The head announces the full length but only the first half follows, for example 3 of 6 bytes,
  // so the client sees a short body.
  connection.Send(Head(status, length, headers));
  connection.Send(part.substr(0, part.size() / 2));
  if (scripted->kind == Answer::Kind::kResetMidway) {
    connection.Reset();
  } else {
    connection.WaitUntilClosed();
  }
  return false;
}

void ScriptedSite::AnswerOddly(RawConnection& connection, const SiteRequest& request,
                               const Answer& answer, const std::string& body) {
  if (answer.kind == Answer::Kind::kCustom) {
    connection.Send(answer.make(request, body));
    return;
  }
  if (answer.kind == Answer::Kind::kDrip) {
    // The head promises the whole body; each byte then follows after `intervalMs`, until a send
    // fails.
    connection.Send(Head(200, body.size(), ""));
    for (size_t i = 0; i < body.size() && connection.Send(body.substr(i, 1)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(answer.intervalMs));
    }
    return;
  }
  // With no Content-Length the body ends only with the connection; 64 KiB chunks go out until a
  // send fails.
  connection.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
  const std::string chunk(64 * 1024, '\x47');
  while (connection.Send(chunk)) {
  }
}

std::optional<Answer> ScriptedSite::NextScripted(const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto found = scripts_.find(path);
  if (found == scripts_.end() || found->second.empty()) {
    return std::nullopt;
  }
  Scripted& next = found->second.front();
  const Answer answer = next.answer;
  // kAlways is never counted down; any other entry is dropped when its count reaches zero, so the
  // next script for the path takes over.
  if (next.times != kAlways && --next.times == 0) {
    found->second.erase(found->second.begin());
  }
  return answer;
}

std::optional<std::string> ScriptedSite::Body(const std::string& path) const {
  {
    std::lock_guard lock(mutex_);
    if (const auto put = bodies_.find(path); put != bodies_.end()) {
      // Put bodies win over files of the root; the lock is released before any file is read.
      return put->second;
    }
  }
  // Paths containing ".." or shorter than two characters, such as "/" alone, get no file.
  if (root_.empty() || path.find("..") != std::string::npos || path.size() < 2) {
    return std::nullopt;
  }
  // The leading slash is dropped because appending an absolute path to a filesystem path replaces
  // it instead of joining.
  const std::filesystem::path file = root_ / path.substr(1);
  if (!std::filesystem::is_regular_file(file)) {
    return std::nullopt;
  }
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

int ScriptedSite::DelayFor(const std::string& path) const {
  std::lock_guard lock(mutex_);
  int delay = 0;
  for (const auto& [part, milliseconds] : delays_) {
    if (path.find(part) != std::string::npos) {
      // When several parts match, the longest delay applies.
      delay = std::max(delay, milliseconds);
    }
  }
  return delay;
}

}  // namespace ch
