// The downloader through the program's own fetcher against loopback servers that misbehave:
// what is retried and what is not, time-outs, redirections, the Referer, byte ranges, parallel
// transfers over kept-alive connections, certificates, and a cancel from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "download_fixture.h"
#include "hanging_listener.h"
#include "loopback_server.h"
#include "media_site.h"
#include "raw_socket_server.h"
#include "self_signed_certificate.h"
#include "test_media.h"
#include "text/gbk_codec.h"

namespace ch {
namespace {

using std::chrono::duration;
using std::chrono::steady_clock;

// Adds nothing to HttpDownloadTest; the tests use its site_, folder_, settings_, fetcherSettings_,
// observer_ and cancel_, and its Download and Lesson helpers.
class HttpFetcherTest : public HttpDownloadTest {};

// A failure that may pass is tried again, wherever it happens, and the lesson comes out whole
// with nothing else fetched twice.
TEST_F(HttpFetcherTest, FailuresThatMayPassAreTriedAgain) {
  // One second of silence ends a transfer, so the stall case below is retried after about a
  // second.
  fetcherSettings_.stallSeconds = 1;
  struct Case {
    const char* name;
    const char* lesson;
    const char* failing;
    Answer answer;
    int times;
  };
  // Each case answers the failing path badly `times` times and then normally. So the failing path
  // is expected to be requested times + 1 times and every other path once: "503 twice for a
  // segment" gives seg1.ts three requests.
  const Case cases[] = {
      {"503 twice for a segment", "/ts/index.m3u8", "/ts/seg1.ts", Answer::Status(503), 2},
      {"500 once for a segment", "/ts/index.m3u8", "/ts/seg2.ts", Answer::Status(500), 1},
      {"a reset in the middle of a segment", "/ts/index.m3u8", "/ts/seg1.ts", Answer::ResetMidway(),
       1},
      {"a stall in the middle of a segment", "/ts/index.m3u8", "/ts/seg0.ts", Answer::StallMidway(),
       1},
      {"503 twice for the playlist", "/ts/index.m3u8", "/ts/index.m3u8", Answer::Status(503), 2},
      {"a reset in the middle of the playlist", "/ts/index.m3u8", "/ts/index.m3u8",
       Answer::ResetMidway(), 1},
      {"429 for a key", "/ts/enc.m3u8", "/ts/k2.key", Answer::Status(429), 2},
      {"a reset in the middle of a key", "/ts/enc.m3u8", "/ts/k1.key", Answer::ResetMidway(), 1},
      {"503 for an encrypted segment", "/ts/enc.m3u8", "/ts/enc2.ts", Answer::Status(503), 1},
      {"502 for the variant of a master playlist", "/master.m3u8", "/ts/index.m3u8",
       Answer::Status(502), 2},
  };
  // A master playlist with one variant, so that the last case can fail the media playlist reached
  // through it.
  site_.Put("/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=9\nts/index.m3u8\n");
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder of its own per case, so no case finds the file or staging of an earlier one.
    const std::filesystem::path folder = folder_.Path() / std::to_string(++number);
    std::filesystem::create_directory(folder);
    // The site's log keeps the requests of every earlier case, so only the ones from this index on
    // are counted.
    const size_t before = site_.Requests().size();
    site_.Script(c.failing, c.answer, c.times);
    ExpectPlayableMp4(Download(Lesson(c.lesson), folder), 3, folder);
    std::map<std::string, int> counts;
    const std::vector<SiteRequest> requests = site_.Requests();
    for (size_t i = before; i < requests.size(); ++i) {
      ++counts[requests[i].path];
    }
    for (const auto& [path, count] : counts) {
      EXPECT_EQ(count, path == c.failing ? c.times + 1 : 1) << path;
    }
  }
}

// What cannot pass is not tried again, and what may pass is tried `retries` more times; then the
// lesson fails with the reason and keeps what it staged.
TEST_F(HttpFetcherTest, FailuresThatStayEndTheLessonWithTheReason) {
  // Two retries mean three tries for a failure that may pass, which the " (tried 3 times)" check
  // below relies on.
  settings_.retry.retries = 2;
  fetcherSettings_.stallSeconds = 1;
  fetcherSettings_.connectTimeoutSeconds = 1;
  // Serves a segment address on a server whose connections are never accepted, for the case that
  // needs the connect time-out.
  const HangingListener hanging;
  site_.Put("/hanging.m3u8", "#EXTM3U\n#EXTINF:1,\n/ts/seg0.ts\n#EXTINF:1,\n" +
                                 hanging.Url("/seg.ts") + "\n#EXT-X-ENDLIST\n");
  // A loopback port with nothing listening, for the refused-connection case.
  const std::string closedPort =
      "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/seg.ts";
  site_.Put("/refused.m3u8",
            "#EXTM3U\n#EXTINF:1,\n/ts/seg0.ts\n#EXTINF:1,\n" + closedPort + "\n#EXT-X-ENDLIST\n");
  struct Case {
    const char* name;
    const char* lesson;
    const char* failing;
    Answer answer;
    // How many times the failing path should be asked. The value 0 marks the two connection cases,
    // which script nothing and whose failing path is "".
    int requests;
    std::string reason;
  };
  const std::string seg1 = site_.Url("/ts/seg1.ts");
  const Case cases[] = {
      {"404 for a segment", "/ts/index.m3u8", "/ts/seg1.ts", Answer::Status(404), 1,
       "HTTP 404 for " + seg1},
      {"403 for a segment", "/ts/index.m3u8", "/ts/seg1.ts", Answer::Status(403), 1,
       "HTTP 403 for " + seg1},
      {"410 for a key", "/ts/enc.m3u8", "/ts/k1.key", Answer::Status(410), 1,
       "HTTP 410 for " + site_.Url("/ts/k1.key")},
      {"404 for the playlist", "/ts/index.m3u8", "/ts/index.m3u8", Answer::Status(404), 1,
       "HTTP 404 for " + site_.Url("/ts/index.m3u8")},
      {"503 for a segment every time", "/ts/index.m3u8", "/ts/seg1.ts", Answer::Status(503), 3,
       "HTTP 503 for " + seg1 + " (tried 3 times)"},
      {"a reset every time", "/ts/index.m3u8", "/ts/seg1.ts", Answer::ResetMidway(), 3,
       "cannot fetch " + seg1 + ": connection failed"},
      {"a stall every time", "/ts/index.m3u8", "/ts/seg1.ts", Answer::StallMidway(), 3,
       "cannot fetch " + seg1 + ": timed out"},
      {"a redirection to ftp", "/ts/index.m3u8", "/ts/seg1.ts",
       Answer::Redirect("ftp://127.0.0.1/seg1.ts"), 1,
       "cannot fetch " + seg1 + ": redirection to a forbidden scheme"},
      {"a redirection to a file", "/ts/enc.m3u8", "/ts/k2.key",
       Answer::Redirect("file:///etc/passwd"), 1,
       "cannot fetch " + site_.Url("/ts/k2.key") + ": redirection to a forbidden scheme"},
      {"a connection that is never accepted", "/hanging.m3u8", "", Answer(), 0,
       "cannot fetch " + hanging.Url("/seg.ts") + ": connection timed out"},
      {"a port where nothing listens", "/refused.m3u8", "", Answer(), 0,
       "cannot fetch " + closedPort + ": connection refused or host unreachable"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = folder_.Path() / std::to_string(++number);
    std::filesystem::create_directory(folder);
    // kAlways keeps the bad answer for every try, so even a failure that may pass fails all three.
    if (c.requests > 0) {
      site_.Script(c.failing, c.answer, ScriptedSite::kAlways);
    }
    // Counted before the download, since earlier cases asked the same paths.
    const size_t before = site_.RequestsFor(c.failing).size();
    const LessonProgress progress = Download(Lesson(c.lesson), folder);
    // Unscripted so that the next case finds the path served normally.
    site_.Unscript(c.failing);
    EXPECT_EQ(progress.state, LessonState::kFailed);
    EXPECT_NE(progress.failure.find(c.reason), std::string::npos) << progress.failure;
    // Both the cases of 3 requests and the connection cases of 0 must report three tries. A
    // connection that is never made is retried too, though the site sees none of it.
    if (c.requests != 1) {
      EXPECT_TRUE(progress.failure.ends_with(" (tried 3 times)")) << progress.failure;
    }
    EXPECT_EQ(site_.RequestsFor(c.failing).size() - before, static_cast<size_t>(c.requests));
    EXPECT_FALSE(std::filesystem::exists(folder / "第1课 序曲.mp4"));
  }
}

// A 404 is not retried (one request) and fails only its own lesson. The second lesson, of 20
// segments, still comes out whole.
TEST_F(HttpFetcherTest, ANotFoundSegmentFailsItsLessonAndTheNextLessonStillDownloads) {
  site_.Script("/ts/seg1.ts", Answer::Status(404), ScriptedSite::kAlways);
  const std::vector<LessonVideo> lessons = {Lesson("/ts/index.m3u8", 1, "一"),
                                            Lesson("/long/index.m3u8", 2, "二")};
  // DownloadLessons is called directly instead of through Download, to run both lessons as one
  // batch with one fetcher.
  const std::unique_ptr<SegmentFetcher> fetcher = MakeHttpFetcher(fetcherSettings_, cancel_);
  const BatchProgress batch =
      DownloadLessons(lessons, folder_.Path(), settings_, *fetcher, observer_, cancel_);
  // finished counts both lessons, the failed one included.
  EXPECT_EQ(batch.finished, 2u);
  EXPECT_EQ(batch.failed, 1u);
  EXPECT_EQ(site_.Count("/ts/seg1.ts"), 1);
  const LessonProgress first = observer_.LastOf(1);
  EXPECT_EQ(first.state, LessonState::kFailed);
  EXPECT_EQ(first.failure, "HTTP 404 for " + site_.Url("/ts/seg1.ts"));
  const LessonProgress second = observer_.LastOf(2);
  ASSERT_EQ(second.state, LessonState::kDone) << second.failure;
  EXPECT_EQ(second.file, folder_.Path() / "第2课 二.mp4");
  EXPECT_NEAR(ProbeMedia(second.file).duration, 20, 0.35);
  // The failed lesson keeps what it staged for a later run.
  EXPECT_EQ(JournalledSegments(folder_.Path() / ".第1课 一.mp4.staging"),
            (std::vector<size_t>{0, 2}));
}

// The server's wait is kept whatever the settings' own pause (here 10 ms): the second request
// comes no sooner than a second after the first, as the server sees it.
TEST_F(HttpFetcherTest, RetryAfterIsHonoured) {
  // A master playlist whose variant is the encrypted one, so that the four paths cover a master
  // playlist, a media playlist, a key and a segment.
  site_.Put("/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=9\nts/enc.m3u8\n");
  const char* const paths[] = {"/master.m3u8", "/ts/enc.m3u8", "/ts/k1.key", "/ts/enc1.ts"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    // A folder per path named by its stem: "/ts/k1.key" gives "k1".
    const std::filesystem::path folder = folder_.Path() / std::filesystem::path(path).stem();
    std::filesystem::create_directory(folder);
    const size_t before = site_.RequestsFor(path).size();
    // Exactly two requests are expected below: the 429 and the one after the wait.
    site_.Script(path, Answer::Status(429, "Retry-After: 1\r\n"));
    ExpectPlayableMp4(Download(Lesson("/master.m3u8"), folder), 3, folder);
    const std::vector<SiteRequest> requests = site_.RequestsFor(path);
    ASSERT_EQ(requests.size() - before, 2u);
    EXPECT_GE(duration<double>(requests[before + 1].at - requests[before].at).count(), 0.9);
  }
}

// A transfer that goes silent is given up once nothing came for the stall time, and not before;
// its retry then brings the segment.
TEST_F(HttpFetcherTest, ASilentTransferIsGivenUpAfterTheStallTime) {
  // With two seconds of stall time, a retry that came sooner than 1.9 s would show the transfer
  // given up early.
  fetcherSettings_.stallSeconds = 2;
  site_.Script("/ts/seg1.ts", Answer::StallMidway());
  ExpectPlayableMp4(Download(Lesson("/ts/index.m3u8")), 3);
  const std::vector<SiteRequest> requests = site_.RequestsFor("/ts/seg1.ts");
  ASSERT_EQ(requests.size(), 2u);
  const double gap = duration<double>(requests[1].at - requests[0].at).count();
  std::cout << "the silent transfer was retried after " << gap << " s\n";
  EXPECT_GE(gap, 1.9);
}

// Ends the download with a cancel should it outlast `seconds`, so that a test of something that
// must not take long fails rather than hangs.
class Deadline {
 public:
  // The lambda is mutable because Cancel is called on its own copy of the cancel.
  Deadline(DownloadCancel cancel, double seconds)
      : thread_([this, cancel, seconds]() mutable {
          std::unique_lock lock(mutex_);
          // With a predicate, wait_for rechecks done_ after every wake-up and returns false only
          // when the time ran out with done_ still unset. Only that case cancels.
          if (!ended_.wait_for(lock, duration<double>(seconds), [this] { return done_; })) {
            cancel.Cancel();
          }
        }) {}
  // done_ is set under the lock before the notify, so the waiting thread either sees it in its
  // predicate or is woken. The join finishes the thread before the members it uses are destroyed.
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  // Declared last so it is constructed after mutex_, ended_ and done_: members are initialised in
  // declaration order, and the thread uses them at once.
  std::thread thread_;
};

// The pause is capped at 50 ms, so an hour's Retry-After costs almost nothing. Should it be
// honoured, the 60 s deadline cancels the download and ExpectPlayableMp4 fails instead of the test
// hanging.
TEST_F(HttpFetcherTest, ALongRetryAfterIsCapped) {
  settings_.retry.longestPauseSeconds = 0.05;
  site_.Script("/ts/seg2.ts", Answer::Status(503, "Retry-After: 3600\r\n"), 2);
  site_.Script("/ts/index.m3u8", Answer::Status(429, "Retry-After: 3600\r\n"));
  const Deadline deadline(cancel_, 60);
  ExpectPlayableMp4(Download(Lesson("/ts/index.m3u8")), 3);
  EXPECT_EQ(site_.Count("/ts/seg2.ts"), 3);
}

// seg2.ts fails twice and then succeeds, so it is requested three times.
TEST_F(HttpFetcherTest, TenRedirectionsAreFollowedAndNoMore) {
  // /hop/N leads to /hop/N-1, ..., /hop/1 to the segment.
  for (int hop = 1; hop <= 11; ++hop) {
    site_.Script("/hop/" + std::to_string(hop),
                 Answer::Redirect(hop == 1 ? "/ts/seg1.ts" : "/hop/" + std::to_string(hop - 1)),
                 ScriptedSite::kAlways);
  }
  // Starting at /hop/10, it takes ten redirections to reach seg1.ts. Starting at /hop/11 it takes
  // eleven, one past the limit.
  for (const int hops : {10, 11}) {
    SCOPED_TRACE(hops);
    const std::string playlist = "/hops" + std::to_string(hops) + ".m3u8";
    site_.Put(playlist, "#EXTM3U\n#EXTINF:1,\nts/seg0.ts\n#EXTINF:1,\nhop/" + std::to_string(hops) +
                            "\n#EXTINF:1,\nts/seg2.ts\n#EXT-X-ENDLIST\n");
    const std::filesystem::path folder = folder_.Path() / std::to_string(hops);
    std::filesystem::create_directory(folder);
    const LessonProgress progress = Download(Lesson(playlist), folder);
    if (hops == 10) {
      ExpectPlayableMp4(progress, 3, folder);
    } else {
      EXPECT_EQ(progress.state, LessonState::kFailed);
      EXPECT_EQ(progress.failure.rfind(
                    "cannot fetch " + site_.Url("/hop/11") + ": too many redirections", 0),
                0u)
          << progress.failure;
      // Too many redirections cannot pass by waiting, so /hop/11 is asked once even with retries
      // left.
      EXPECT_EQ(site_.Count("/hop/11"), 1);  // not tried again
    }
  }
}

// Course sites check where a request comes from: the lesson page, for every request of the
// lesson, whatever it fetches and however the address was reached.
TEST_F(HttpFetcherTest, EveryRequestCarriesTheLessonPageAsReferer) {
  // The variant is reached through a redirection, the reset on enc1.ts forces a retry, and the
  // reset on plain.mp4 forces a resumed request. Each of them must carry the Referer as well.
  site_.Put("/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=9\nmoved.m3u8\n");
  site_.Script("/moved.m3u8", Answer::Redirect("/ts/enc.m3u8"), ScriptedSite::kAlways);
  site_.Script("/ts/enc1.ts", Answer::ResetMidway());
  site_.Script("/plain.mp4", Answer::ResetMidway());  // resumed with a range
  ExpectPlayableMp4(Download(Lesson("/master.m3u8")), 3);
  // Numbered 2 so that its file is named apart from lesson 1's in the same folder.
  const LessonProgress plain = Download(Lesson("/plain.mp4", 2));
  ASSERT_EQ(plain.state, LessonState::kDone) << plain.failure;
  std::set<std::string> paths;
  for (const SiteRequest& request : site_.Requests()) {
    EXPECT_EQ(request.referer, kLessonPage) << request.path;
    paths.insert(request.path);
  }
  // Every path of both lessons appears, so the Referer check above covered each kind of request.
  EXPECT_EQ(paths, (std::set<std::string>{"/master.m3u8", "/moved.m3u8", "/ts/enc.m3u8",
                                          "/ts/k1.key", "/ts/k2.key", "/ts/enc0.ts", "/ts/enc1.ts",
                                          "/ts/enc2.ts", "/plain.mp4"}));
  // The last request for plain.mp4 is the resumed one, which asks for a byte range.
  EXPECT_EQ(site_.RequestsFor("/plain.mp4").back().range.rfind("bytes=", 0), 0u);
}

// A plain file cut short is resumed from its .part with a range; a server that ignores the range
// sends the whole file again, which then replaces the part rather than being appended to it.
TEST_F(HttpFetcherTest, APlainFileResumesOrStartsOverAsTheServerAnswers) {
  // Without retries the reset fails the lesson at once and leaves its .part behind.
  settings_.retry.retries = 0;
  const std::string whole = ReadText(SharedTestMedia() / "plain.mp4");
  const std::filesystem::path part = folder_.Path() / "第1课 序曲.mp4.part";
  // Each pass first cuts a download short to leave a .part, then runs again against a server that
  // honours or ignores the range.
  for (const bool ignoresRange : {false, true}) {
    SCOPED_TRACE(ignoresRange ? "the server ignores the range" : "the server honours it");
    site_.Script("/plain.mp4", Answer::ResetMidway());
    const LessonProgress cut = Download(Lesson("/plain.mp4"));
    ASSERT_EQ(cut.state, LessonState::kFailed);
    ASSERT_TRUE(std::filesystem::exists(part));
    const uintmax_t kept = std::filesystem::file_size(part);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, whole.size());
    // The part holds exactly the first `kept` bytes of the file.
    EXPECT_EQ(ReadText(part), whole.substr(0, kept));

    if (ignoresRange) {
      site_.Script("/plain.mp4", Answer::IgnoringRange());
    }
    const LessonProgress rerun = Download(Lesson("/plain.mp4"));
    ASSERT_EQ(rerun.state, LessonState::kDone) << rerun.failure;
    EXPECT_EQ(ReadText(rerun.file), whole);
    EXPECT_EQ(rerun.bytesDone, whole.size());
    // The range is asked from `kept` either way. When the server ignores it, the file still equals
    // `whole`, so the full answer replaced the part instead of being appended to it.
    EXPECT_EQ(site_.RequestsFor("/plain.mp4").back().range, "bytes=" + std::to_string(kept) + "-");
    // Neither the .part nor any staging is left beside the finished file.
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"第1课 序曲.mp4"});
    // Removed so that the next pass starts from an empty folder.
    std::filesystem::remove(rerun.file);
  }
}

TEST_F(HttpFetcherTest, FourTransfersAtATimeOverKeptConnections) {
  // A 30 ms delay per segment keeps transfers in flight long enough to overlap.
  site_.Delay("/long/seg", 30);
  ExpectPlayableMp4(Download(Lesson("/long/index.m3u8")), 20);
  EXPECT_EQ(site_.Count("/long/index.m3u8"), 1);
  // At most four segments at once, at least two, and all 20 segments over no more than four
  // connections, which is only possible if connections are kept alive and reused.
  EXPECT_LE(site_.MostInProgress(), 4);
  EXPECT_GE(site_.MostInProgress(), 2);
  EXPECT_LE(site_.ConnectionsAccepted(), 4);
}

TEST_F(HttpFetcherTest, HttpsServersAreVerified) {
  const TempDirectory certificateFolder;
  // The certificate is self-signed, so the fetcher does not trust it until fetcherSettings_ names
  // its file.
  const CertificateFiles certificate = MakeSelfSignedCertificate(certificateFolder.Path());
  const LoopbackServer secure(
      [](httplib::Server& server) {
        server.set_mount_point("/", (SharedTestMedia() / "ts").string());
      },
      certificate);
  // Built by hand because the address lies on the secure server, not on site_; the title is given
  // in GBK.
  const LessonVideo lesson{1, Utf8ToGbk("序曲"), secure.Url("/index.m3u8"), kLessonPage};
  const LessonProgress untrusted = Download(lesson);
  EXPECT_EQ(untrusted.state, LessonState::kFailed);
  EXPECT_EQ(
      untrusted.failure.rfind("cannot fetch " + secure.Url("/index.m3u8") + ": TLS failed", 0), 0u)
      << untrusted.failure;
  // No request reached the server, so the failure came at the TLS handshake, before any HTTP was
  // sent.
  EXPECT_EQ(secure.RequestsReceived(), 0);

  fetcherSettings_.trustedCertificateFile = certificate.certificate;
  ExpectPlayableMp4(Download(lesson), 3);
}

// A cancel from another thread stops the transfers in flight, even one whose server went silent,
// and leaves the staging folder; a later run finishes from it, fetching no staged segment again.
TEST_F(HttpFetcherTest, ACancelFromAnotherThreadKeepsTheStagingForALaterRun) {
  // Two transfers and a 30 s stall time: the silent seg6.ts would hold its transfer for 30 s
  // unless the cancel stops it.
  settings_.parallelTransfers = 2;
  fetcherSettings_.stallSeconds = 30;
  site_.Delay("/long/seg", 20);
  site_.Script("/long/seg6.ts", Answer::StallMidway());
  const std::filesystem::path staging = StagingFolder(folder_.Path());
  steady_clock::time_point cancelledAt;
  // Polls every 5 ms until seg6.ts has been asked for and at least three segments are journalled,
  // then cancels.
  std::thread canceller([&] {
    // Once segment 6 hangs and a few before it are staged.
    while (site_.Count("/long/seg6.ts") == 0 || JournalledSegments(staging).size() < 3) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cancelledAt = steady_clock::now();
    cancel_.Cancel();
  });
  const LessonProgress cancelled = Download(Lesson("/long/index.m3u8"));
  const steady_clock::time_point returned = steady_clock::now();
  canceller.join();
  const double seconds = duration<double>(returned - cancelledAt).count();
  std::cout << "the download returned " << seconds << " s after the cancel\n";
  // Sooner than the silent transfer could have ended by itself: the cancel stopped it.
  EXPECT_LT(seconds, fetcherSettings_.stallSeconds);
  EXPECT_EQ(cancelled.state, LessonState::kCancelled) << cancelled.failure;
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "第1课 序曲.mp4"));
  const std::vector<size_t> staged = JournalledSegments(staging);
  ASSERT_GE(staged.size(), 3u);
  // The stalled segment was not retried after the cancel.
  EXPECT_EQ(site_.Count("/long/seg6.ts"), 1);

  // A fresh cancel, since the old one stays cancelled.
  cancel_ = DownloadCancel();
  const size_t before = site_.Requests().size();
  ExpectPlayableMp4(Download(Lesson("/long/index.m3u8")), 20);
  const std::vector<SiteRequest> requests = site_.Requests();
  std::set<std::string> again;
  for (size_t i = before; i < requests.size(); ++i) {
    // In the rerun no path is asked twice.
    EXPECT_TRUE(again.insert(requests[i].path).second) << requests[i].path << " twice";
  }
  for (const size_t segment : staged) {
    EXPECT_FALSE(again.contains("/long/seg" + std::to_string(segment) + ".ts")) << segment;
  }
  // The playlist once, plus each segment not yet staged: with 5 staged, 1 + 20 - 5 = 16 paths.
  EXPECT_EQ(again.size(), 1 + 20 - staged.size());
}

}  // namespace
}  // namespace ch
