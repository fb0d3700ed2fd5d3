// The bundled demo course site: a course page in the format the harvest reads (GBK, a "课程列表"
// section holding a table with one link per lesson) and a lesson page per lesson whose player
// script holds the lesson's video address. It serves on a loopback port and keeps a log of the
// requests it saw, for the tests.
//
// Every lesson's video address, "/video/lessonK/index.m3u8", serves a real three-second video
// (demo_media.h), one of five kinds in turn (VideoKindOf): an HLS stream of MPEG-TS segments, the
// same encrypted with AES-128 with a key change in the middle (keys relative to the playlist), a
// plain MP4 file, an HLS stream of fMP4 segments, and a master playlist of two variants. The
// plain MP4 is served at the lesson's usual address, index.m3u8 and all: what a video address is
// gets decided by its content, not its name. The files under a lesson's folder are shared by all
// lessons of the same kind, so any number of lessons costs nothing more. GET answers Range
// requests, and HEAD answers with the headers alone.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace ch {

enum class DemoVideoKind { kTsHls, kEncryptedHls, kPlainMp4, kFmp4Hls, kMasterHls };

class DemoCourseSite {
 public:
  static constexpr int kDefaultPort = 8936;
  static constexpr int kServingThreads = 64;
  static constexpr char kCoursePath[] = "/special/cuvocw/xifangyinyueshijiang.html";

  // `lessonCount` lessons: the first ones under hand-picked titles, the rest numbered.
  explicit DemoCourseSite(int lessonCount = 12);
  DemoCourseSite(const DemoCourseSite&) = delete;
  DemoCourseSite& operator=(const DemoCourseSite&) = delete;
  ~DemoCourseSite();

  // Listens on 127.0.0.1:`port` (0: a free port) and serves on a thread of its own. False when
  // the port cannot be bound.
  bool Start(int port = kDefaultPort);
  // Serves on the calling thread until Stop() (from another thread or a signal handler's thread).
  bool Run(int port = kDefaultPort);
  void Stop();

  int Port() const { return port_; }
  std::string CourseAddress() const;
  std::string LessonAddress(int number) const;
  std::string VideoAddress(int number) const;
  // Which kind of video lesson `number` serves: the five kinds in turn, from lesson 1.
  static DemoVideoKind VideoKindOf(int number);
  // The lesson titles in UTF-8, in page order.
  const std::vector<std::string>& Titles() const { return titles_; }
  // Paths of the requests seen so far ("GET /x"), in order of arrival.
  std::vector<std::string> RequestLog() const;
  // Holds every later answer back `milliseconds` before its first byte, as a distant server
  // would; 0: answers at once.
  void SetResponseDelay(int milliseconds) { responseDelayMs_ = milliseconds; }

 private:
  void Bind(int port);
  std::string CoursePage() const;
  // The course page in GBK, built on the first request (the port is known by then) and served
  // from then on: building a large course's page takes seconds.
  const std::string& CoursePageGbk() const;
  std::string LessonPage(int number) const;
  void ServeVideo(const httplib::Request& request, httplib::Response& response) const;

  std::vector<std::string> titles_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::once_flag coursePageBuilt_;
  mutable std::string coursePageGbk_;
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
  std::atomic<int> responseDelayMs_{0};
};

}  // namespace ch
