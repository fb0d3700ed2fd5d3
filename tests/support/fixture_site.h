// A course site whose pages each test writes itself.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "concurrency_gauge.h"
#include "loopback_server.h"

namespace ch {

// GBK bytes for a UTF-8 literal of a test.
std::string Gbk(std::string_view utf8);

// Serves the pages put into it (GBK bytes) and 404 for any other path; logs "GET /path" in order
// of arrival and the most requests it ever had in progress at once.
class FixtureSite {
 public:
  FixtureSite();

  void Put(const std::string& path, const std::string& gbkBody);
  // Holds every request for `path` until `count` requests for held paths are in progress at
  // once, so that a test can make requests overlap for certain.
  void HoldUntilOverlapping(const std::string& path, int count);
  // Answers requests for `path` only after `milliseconds`.
  void Delay(const std::string& path, int milliseconds);
  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::vector<std::string> Log() const;
  int MostInProgress() const { return gauge_.Most(); }

  // A course page whose course-list table holds `links`.
  static std::string CoursePage(const std::string& links);
  // A lesson page whose player script holds `video`.
  static std::string LessonPage(const std::string& video);

 private:
  void Serve(const httplib::Request& request, httplib::Response& response);
  void WaitForOverlap(const std::string& path);

  mutable std::mutex mutex_;
  std::condition_variable overlapChanged_;
  std::map<std::string, std::string> pages_;
  std::map<std::string, int> heldPaths_;
  std::map<std::string, int> delays_;
  int heldInProgress_ = 0;
  std::vector<std::string> log_;
  ConcurrencyGauge gauge_;
  LoopbackServer server_;
};

}  // namespace ch
