// A loopback media site over raw sockets, for the faults a real server makes by accident: it
// serves files of a folder or bodies put into it (with byte ranges, over kept-alive connections),
// and the next requests for a path can be scripted to get an error status with headers of its
// own, a reset or a stall in the middle of the body, or a redirection. Every request is logged
// with its range, its Referer and the time it arrived.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "concurrency_gauge.h"
#include "raw_socket_server.h"

namespace ch {

struct SiteRequest;

// One scripted answer.
struct Answer {
  enum class Kind {
    kStatus,       // `status` with `headers` and an empty body
    kResetMidway,  // the head and half of the body, then a reset
    kStallMidway,  // the head and half of the body, then silence until the client gives up
    kWhole,        // the whole body with 200, whatever Range asked for
    kCustom,       // the bytes `make` gives for the request and the body; then the connection ends
    kDrip,         // the head, then one byte of the body every `intervalMs` until the client leaves
    kEndless,      // 200 without a length, then bytes without end until the client leaves
  };
  using Maker = std::function<std::string(const SiteRequest& request, const std::string& body)>;

  Kind kind = Kind::kStatus;
  int status = 200;
  std::string headers;  // extra header lines, each ended by "\r\n"
  Maker make;
  int intervalMs = 0;

  static Answer Status(int status, std::string headers = "") {
    return Of(Kind::kStatus, status, std::move(headers));
  }
  static Answer Redirect(const std::string& target) {
    return Status(302, "Location: " + target + "\r\n");
  }
  static Answer ResetMidway() { return Of(Kind::kResetMidway); }
  static Answer StallMidway() { return Of(Kind::kStallMidway); }
  static Answer IgnoringRange() { return Of(Kind::kWhole); }
  // Whatever the test writes, head and body: a server that lies about its ranges, its length or
  // its encoding.
  static Answer Custom(Maker make) {
    Answer answer = Of(Kind::kCustom);
    answer.make = std::move(make);
    return answer;
  }
  static Answer Drip(int intervalMs) {
    Answer answer = Of(Kind::kDrip);
    answer.intervalMs = intervalMs;
    return answer;
  }
  static Answer Endless() { return Of(Kind::kEndless); }

 private:
  static Answer Of(Kind kind, int status = 200, std::string headers = "") {
    Answer answer;
    answer.kind = kind;
    answer.status = status;
    answer.headers = std::move(headers);
    return answer;
  }
};

struct SiteRequest {
  std::string path;
  std::string range;    // the Range header's value, "" without one
  std::string referer;  // the Referer header's value, "" without one
  std::string ifRange;  // the If-Range header's value, "" without one
  std::chrono::steady_clock::time_point at;
};

class ScriptedSite {
 public:
  static constexpr int kAlways = -1;

  // Serves the files under `root`; an empty root serves only what is put.
  explicit ScriptedSite(std::filesystem::path root = {});

  std::string Url(const std::string& path) const { return server_.Url(path); }
  // Serves `body` at `path`, before any file of the root.
  void Put(const std::string& path, std::string body);
  // The next `times` requests for `path` get `answer` (kAlways: every one from now on); scripts
  // for one path are used in the order given.
  void Script(const std::string& path, const Answer& answer, int times = 1);
  // Drops what is still scripted for `path`: it is served again.
  void Unscript(const std::string& path);
  // Answers every path that contains `part` only after `milliseconds`.
  void Delay(const std::string& part, int milliseconds);

  std::vector<SiteRequest> Requests() const;
  // The requests for exactly `path`.
  std::vector<SiteRequest> RequestsFor(const std::string& path) const;
  int Count(const std::string& path) const { return static_cast<int>(RequestsFor(path).size()); }
  int ConnectionsAccepted() const { return server_.ConnectionsAccepted(); }
  int MostInProgress() const { return gauge_.Most(); }

 private:
  struct Scripted {
    Answer answer;
    int times;
  };
  void Serve(RawConnection& connection);
  // False when the connection is to be closed.
  bool AnswerRequest(RawConnection& connection, const SiteRequest& request);
  std::optional<Answer> NextScripted(const std::string& path);
  // A custom, dripping or endless answer; the connection ends after it.
  void AnswerOddly(RawConnection& connection, const SiteRequest& request, const Answer& answer,
                   const std::string& body);
  std::optional<std::string> Body(const std::string& path) const;
  int DelayFor(const std::string& path) const;

  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, std::vector<Scripted>> scripts_;
  std::map<std::string, int> delays_;
  std::vector<SiteRequest> log_;
  ConcurrencyGauge gauge_;
  RawSocketServer server_;  // last: stops before the members its handler uses go
};

}  // namespace ch
