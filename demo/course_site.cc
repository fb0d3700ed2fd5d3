#include "course_site.h"

#include <httplib.h>

#include <chrono>

#include "demo_media.h"
#include "listen_backlog.h"
#include "text/gbk_codec.h"

namespace ch {
namespace {

// Titles of the first lessons, in page order; lesson N takes entry N-1.
const char* const kHandPickedTitles[] = {
    "古希腊的音乐与哲学", "中世纪的格里高利圣咏", "文艺复兴时期的复调音乐", "巴洛克时期的歌剧",
    "古典主义与交响曲",   "浪漫主义的艺术歌曲",   "民族乐派的兴起",         "印象主义的色彩",
    "二十世纪的新音乐",   "爵士乐的来龙去脉",     "电影配乐漫谈",           "当代音乐的多元面貌",
};

// Precondition: number >= 1. Lessons up to the table's 12 entries take a hand-picked title, and
// lesson 13 gets the numbered title ending in "13".
std::string TitleFor(int number) {
  const int handPicked = static_cast<int>(std::size(kHandPickedTitles));
  if (number <= handPicked) {
    return kHandPickedTitles[number - 1];
  }
  return "西方音乐专题之" + std::to_string(number);
}

// Chosen by the file name's ending alone; a name with any other ending is sent as
// application/octet-stream.
const char* ContentTypeOf(std::string_view file) {
  if (file.ends_with(".m3u8")) {
    return "application/vnd.apple.mpegurl";
  }
  if (file.ends_with(".ts")) {
    return "video/mp2t";
  }
  if (file.ends_with(".mp4") || file.ends_with(".m4s")) {
    return "video/mp4";
  }
  return "application/octet-stream";
}

// The folder of the demo media that serves a kind of video.
const char* MediaFolderOf(DemoVideoKind kind) {
  switch (kind) {
    case DemoVideoKind::kTsHls:
      return "clear/";
    case DemoVideoKind::kEncryptedHls:
      return "aes/";
    case DemoVideoKind::kFmp4Hls:
      return "fmp4/";
    case DemoVideoKind::kMasterHls:
      return "master/";
    case DemoVideoKind::kPlainMp4:
      // Plain MP4 lessons have no folder, because ServeVideo looks up their single file itself.
      break;
  }
  return "";
}

}  // namespace

DemoCourseSite::DemoCourseSite(int lessonCount) : server_(std::make_unique<httplib::Server>()) {
  // Without it, Nagle and delayed acknowledgements hold every answer back by about 40 ms.
  server_->set_tcp_nodelay(true);
  // Long enough for a harvest's requests to share one connection, short enough that stopping the
  // site does not wait long for an idle one.
  server_->set_keep_alive_timeout(2);
  // A high cap on requests per connection, so that a harvest's many requests keep reusing the same
  // connections.
  server_->set_keep_alive_max_count(100000);
  // A thread per connection: kept-alive connections of an earlier client must not keep a new
  // client's requests waiting.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
  // Stands for a distant server: every answer held back before its first byte.
  server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    // Read on every request, so SetResponseDelay affects answers that start after it, even while
    // the site is serving.
    const int delay = responseDelayMs_.load();
    if (delay > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  for (int number = 1; number <= lessonCount; ++number) {
    titles_.push_back(TitleFor(number));
  }
  server_->set_logger([this](const httplib::Request& request, const httplib::Response&) {
    // Serving threads log at the same time, so the log is only touched under logMutex_, and
    // RequestLog copies it under the same lock.
    std::lock_guard lock(logMutex_);
    log_.push_back(request.method + " " + request.target);
  });
  server_->Get(kCoursePath, [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(CoursePageGbk(), "text/html; charset=gbk");
  });
  server_->Get(R"(/lesson/(\d+)\.html)",
               [this](const httplib::Request& request, httplib::Response& response) {
                 const int number = std::stoi(request.matches[1]);
                 // Numbers outside 1..lessonCount answer 404; with 12 lessons, /lesson/13.html is
                 // not found.
                 if (number < 1 || number > static_cast<int>(titles_.size())) {
                   response.status = 404;
                   return;
                 }
                 response.set_content(Utf8ToGbk(LessonPage(number)), "text/html; charset=gbk");
               });
  // The file name starts with a letter, digit, '_' or '-' and holds no '/', so no request names a
  // dotted entry or leaves the kind's folder.
  server_->Get(R"(/video/lesson(\d+)/([A-Za-z0-9_-][A-Za-z0-9_.-]*))",
               [this](const httplib::Request& request, httplib::Response& response) {
                 ServeVideo(request, response);
               });
}

DemoVideoKind DemoCourseSite::VideoKindOf(int number) {
  static constexpr DemoVideoKind kKinds[] = {DemoVideoKind::kTsHls, DemoVideoKind::kEncryptedHls,
                                             DemoVideoKind::kPlainMp4, DemoVideoKind::kFmp4Hls,
                                             DemoVideoKind::kMasterHls};
  // The kinds repeat every five lessons: lessons 1 and 6 get kTsHls, and lessons 3 and 8 get
  // kPlainMp4. Precondition: number >= 1.
  return kKinds[(number - 1) % std::size(kKinds)];
}

void DemoCourseSite::ServeVideo(const httplib::Request& request,
                                httplib::Response& response) const {
  const std::string& digits = request.matches[1];
  const std::string file = request.matches[2];
  // Nine digits always fit an int (999999999 < 2147483647), so stoi cannot overflow. A longer
  // number becomes 0 and answers 404.
  const int number = digits.size() <= 9 ? std::stoi(digits) : 0;
  if (number < 1 || number > static_cast<int>(titles_.size())) {
    response.status = 404;
    return;
  }
  const DemoVideoKind kind = VideoKindOf(number);
  std::optional<std::string_view> bytes;
  if (kind == DemoVideoKind::kPlainMp4) {
    // A plain MP4 lesson has one file, answered at index.m3u8; any other name under it answers
    // 404.
    bytes = file == "index.m3u8" ? DemoMediaFile("plain.mp4") : std::nullopt;
  } else {
    bytes = DemoMediaFile(MediaFolderOf(kind) + file);
  }
  if (!bytes) {
    response.status = 404;
    return;
  }
  // The embedded bytes are copied into the response. A plain MP4 is labelled video/mp4 even though
  // its name ends in .m3u8.
  response.set_content(std::string(*bytes),
                       kind == DemoVideoKind::kPlainMp4 ? "video/mp4" : ContentTypeOf(file));
}

DemoCourseSite::~DemoCourseSite() {
  Stop();
}

void DemoCourseSite::Bind(int port) {
  // bind_to_any_port returns the port it chose; a failed bind leaves port_ at -1, which Start and
  // Run test.
  port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                    : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (port_ > 0) {
    // Sets the queue to the serving thread count, so up to 64 simultaneous connections wait
    // instead of being dropped.
    RaiseListenBacklog(port_, kServingThreads);
  }
}

bool DemoCourseSite::Start(int port) {
  Bind(port);
  if (port_ < 0) {
    return false;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the accept loop runs would be lost and leave the thread serving for good.
  while (!server_->is_running()) {
    std::this_thread::yield();
  }
  return true;
}

bool DemoCourseSite::Run(int port) {
  Bind(port);
  return port_ >= 0 && server_->listen_after_bind();
}

void DemoCourseSite::Stop() {
  // After Run, thread_ was never started, so only the server is stopped.
  server_->stop();
  if (thread_.joinable()) {
    thread_.join();
  }
}

std::string DemoCourseSite::CourseAddress() const {
  return "http://127.0.0.1:" + std::to_string(port_) + kCoursePath;
}

std::string DemoCourseSite::LessonAddress(int number) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/lesson/" + std::to_string(number) +
         ".html";
}

std::string DemoCourseSite::VideoAddress(int number) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/video/lesson" + std::to_string(number) +
         "/index.m3u8";
}

std::vector<std::string> DemoCourseSite::RequestLog() const {
  std::lock_guard lock(logMutex_);
  return log_;
}

// The page is in UTF-8, with one table row per title linking to its lesson page. Its links embed
// port_, so it is built only after binding.
std::string DemoCourseSite::CoursePage() const {
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>西方音乐史讲</title></head>\n"
      "<body>\n<div class=\"intro\"><h1>西方音乐史讲</h1><p>共" +
      std::to_string(titles_.size()) +
      "课，从古希腊讲到当代。</p></div>\n<div class=\"list\"><h2>课程列表</h2>\n<table>\n";
  for (size_t i = 0; i < titles_.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    page += "<tr><td class=\"number\">[第" + std::to_string(number) +
            "课]</td><td class=\"title\"><a href=\"" + LessonAddress(number) + "\">" + titles_[i] +
            "</a></td></tr>\n";
  }
  page += "</table>\n</div>\n<div class=\"footer\">演示站点，仅供试用。</div>\n</body></html>\n";
  return page;
}

const std::string& DemoCourseSite::CoursePageGbk() const {
  // call_once makes concurrent first requests build the page exactly once; the others wait, then
  // all read the same cached string.
  std::call_once(coursePageBuilt_, [this] { coursePageGbk_ = Utf8ToGbk(CoursePage()); });
  return coursePageGbk_;
}

std::string DemoCourseSite::LessonPage(int number) const {
  // Precondition: 1 <= number <= titles_.size(), which the lesson route checks before calling.
  const std::string& title = titles_[number - 1];
  return "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>" + title +
         "</title></head>\n<body>\n<h1>" + title +
         "</h1>\n<div id=\"player\"></div>\n<script type=\"text/javascript\">\n"
         "var player = new VideoPlayer({\n  id : 'player',\n  type : 'm3u8',\n  src : '" +
         VideoAddress(number) +
         "',\n  autoplay : false,\n  jsUrl : '/static/player.js'\n});\n</script>\n</body></html>\n";
}

}  // namespace ch
