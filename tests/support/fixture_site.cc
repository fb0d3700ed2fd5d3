/*
 * Serves GBK pages that each test writes, over a LoopbackServer whose one catch-all GET route
 * hands every request to Serve. Serve enters the gauge, waits in WaitForOverlap if the path is
 * held, sleeps out any delay set for the path, then logs the target and answers with the stored
 * page or 404 under the mutex, and finally leaves the gauge. Put, HoldUntilOverlapping and Delay
 * only fill maps under that same mutex. A request sees whatever settings are in place when it
 * reaches each step.
 */
#include "fixture_site.h"

#include <chrono>
#include <thread>

#include "text/gbk_codec.h"

namespace ch {

std::string Gbk(std::string_view utf8) {
  return Utf8ToGbk(utf8);
}

// server_ is the last member, so the maps, mutex and gauge that the route uses exist before the
// server starts serving and are destroyed only after its destructor has stopped it.
FixtureSite::FixtureSite()
    : server_([this](httplib::Server& server) {
        // The server's stop waits out the keep-alive of the connection the harvest leaves open.
        server.set_keep_alive_timeout(1);
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
          Serve(request, response);
        });
      }) {}

void FixtureSite::Put(const std::string& path, const std::string& gbkBody) {
  std::lock_guard lock(mutex_);
  pages_[path] = gbkBody;
}

void FixtureSite::HoldUntilOverlapping(const std::string& path, int count) {
  std::lock_guard lock(mutex_);
  heldPaths_[path] = count;
}

void FixtureSite::Delay(const std::string& path, int milliseconds) {
  std::lock_guard lock(mutex_);
  delays_[path] = milliseconds;
}

std::vector<std::string> FixtureSite::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// Only the fixed heading text is converted to GBK here; `links` is appended exactly as given, so
// it must already be GBK bytes.
std::string FixtureSite::CoursePage(const std::string& links) {
  return Gbk("<html><body><h1>课程</h1><h2>课程列表</h2>\n<table>\n") + links +
         "\n</table>\n<table><tr><td>footer</td></tr></table></body></html>";
}

std::string FixtureSite::LessonPage(const std::string& video) {
  return "<script>var p = new Player({ type: 'm3u8',\n src : '" + video +
         "',\n jsUrl : '/player.js' });</script>";
}

// heldInProgress_ is shared by all held paths and is never lowered. Once it reaches a path's
// count, later held requests pass at once. Example with count 3: the first two requests block, and
// the third raises the counter to 3 and wakes both.
void FixtureSite::WaitForOverlap(const std::string& path) {
  std::unique_lock lock(mutex_);
  const auto held = heldPaths_.find(path);
  if (held == heldPaths_.end()) {
    return;
  }
  const int count = held->second;
  ++heldInProgress_;
  // Notifying before waiting lets requests that arrived earlier recheck the new total. Otherwise
  // the request that completes the overlap would wait alongside them.
  overlapChanged_.notify_all();
  overlapChanged_.wait(lock, [&] { return heldInProgress_ >= count; });
}

void FixtureSite::Serve(const httplib::Request& request, httplib::Response& response) {
  gauge_.Enter();
  WaitForOverlap(request.path);
  int delay = 0;
  {
    std::lock_guard lock(mutex_);
    const auto found = delays_.find(request.path);
    delay = found == delays_.end() ? 0 : found->second;
  }
  // The sleep happens outside the lock, so a delayed request does not stall the others. A path
  // with no delay sleeps for 0 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  {
    std::lock_guard lock(mutex_);
    // The log keeps the full target, including any query string, while the page lookup uses only
    // the path.
    log_.push_back("GET " + request.target);
    const auto page = pages_.find(request.path);
    if (page == pages_.end()) {
      response.status = 404;
    } else {
      response.set_content(page->second, "text/html");
    }
  }
  gauge_.Leave();
}

}  // namespace ch
