// A course site whose pages each test writes itself, and a window double that records what the
// harvest hands it.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/gbk_codec.h"
#include "harvest/harvest.h"
#include "loopback_server.h"

namespace ch {

inline std::string Gbk(std::string_view utf8) {
  return Utf8ToGbk(utf8);
}

// Serves the pages put into it (GBK bytes) and 404 for any other path; logs "GET /path" in order
// of arrival and the most requests it ever had in progress at once.
class FixtureSite {
 public:
  FixtureSite()
      : server_([this](httplib::Server& server) {
          // The server's stop waits out the keep-alive of the connection the harvest leaves open.
          server.set_keep_alive_timeout(1);
          server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Serve(request, response);
          });
        }) {}

  void Put(const std::string& path, const std::string& gbkBody) {
    std::lock_guard lock(mutex_);
    pages_[path] = gbkBody;
  }
  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::vector<std::string> Log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  int MostInProgress() const { return mostInProgress_; }

  // A course page whose course-list table holds `links`.
  static std::string CoursePage(const std::string& links) {
    return Gbk("<html><body><h1>课程</h1><h2>课程列表</h2>\n<table>\n") + links +
           "\n</table>\n<table><tr><td>footer</td></tr></table></body></html>";
  }
  // A lesson page whose player script holds `video`.
  static std::string LessonPage(const std::string& video) {
    return "<script>var p = new Player({ type: 'm3u8',\n src : '" + video +
           "',\n jsUrl : '/player.js' });</script>";
  }

 private:
  void Serve(const httplib::Request& request, httplib::Response& response) {
    const int inProgress = ++inProgress_;
    mostInProgress_ = std::max(mostInProgress_.load(), inProgress);
    {
      std::lock_guard lock(mutex_);
      log_.push_back("GET " + request.target);
      const auto page = pages_.find(request.path);
      if (page == pages_.end()) {
        response.status = 404;
      } else {
        response.set_content(page->second, "text/html");
      }
    }
    --inProgress_;
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::vector<std::string> log_;
  std::atomic<int> inProgress_{0};
  std::atomic<int> mostInProgress_{0};
  LoopbackServer server_;
};

// Reads a fixed address and records the lessons it is handed.
class RecordingWindow : public HarvestWindow {
 public:
  explicit RecordingWindow(std::string address) : address_(std::move(address)) {}

  Text ReadCourseAddress() override {
    std::lock_guard lock(mutex_);
    return Text(address_);
  }
  void AddLesson(const Lesson& lesson) override {
    std::lock_guard lock(mutex_);
    lessons_.push_back(lesson);
  }
  void SetAddress(std::string address) {
    std::lock_guard lock(mutex_);
    address_ = std::move(address);
  }
  std::vector<Lesson> Lessons() const {
    std::lock_guard lock(mutex_);
    return lessons_;
  }

 private:
  mutable std::mutex mutex_;
  std::string address_;
  std::vector<Lesson> lessons_;
};

}  // namespace ch
