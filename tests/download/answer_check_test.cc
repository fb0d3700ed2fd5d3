// Every answer is checked against its request before a byte of it is kept: a resumed .part is
// never spliced with bytes from elsewhere, a file is published only once the answers agree that
// it is whole, an encoding nobody asked for is refused, an error page never becomes a video, and
// a byte range answered from elsewhere is never staged.
#include <gtest/gtest.h>

#include <sstream>

#include "download_fixture.h"
#include "media_site.h"
#include "test_media.h"

namespace ch {
namespace {

constexpr uint64_t kPartBytes = 32768;
const std::string kValidator = "\"v1\"";

std::string Reply(int status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Bytes(uint64_t first, uint64_t last, uint64_t total) {
  return "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
         std::to_string(total) + "\r\n";
}

class AnswerCheckTest : public HttpDownloadTest {
 protected:
  AnswerCheckTest() { settings_.retry.retries = 1; }

  const std::string& Whole() const {
    static const std::string whole = ReadText(SharedTestMedia() / "plain.mp4");
    return whole;
  }
  std::filesystem::path Part() const { return folder_.Path() / "第1课 序曲.mp4.part"; }

  // What a run killed after `kPartBytes` leaves: the .part and its notes.
  void LeavePart() {
    WriteText(Part(), Whole().substr(0, kPartBytes));
    ASSERT_TRUE(NoteSource(Part(), site_.Url("/plain.mp4")));
    ASSERT_TRUE(NoteResume(
        Part(), "validator " + kValidator + "\ntotal " + std::to_string(Whole().size()) + "\n"));
  }
  void ExpectWholeVideo(const LessonProgress& progress) {
    ASSERT_EQ(progress.state, LessonState::kDone) << progress.failure;
    EXPECT_TRUE(ReadText(progress.file) == Whole())
        << "the video has " << ReadText(progress.file).size() << " bytes, not " << Whole().size();
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"第1课 序曲.mp4"});
  }
};

// A resume after a kill asks for the rest with If-Range; whatever does not agree with the .part
// makes the download start over rather than append: the video is the file, byte for byte.
TEST_F(AnswerCheckTest, AResumedPartIsNeverSpliced) {
  const uint64_t total = Whole().size();
  struct Case {
    const char* name;
    Answer::Maker answer;
  };
  const Case cases[] = {
      {"a range 4096 bytes early",
       [&](const SiteRequest&, const std::string& body) {
         return Reply(206,
                      Bytes(kPartBytes - 4096, total - 1, total) + "ETag: " + kValidator + "\r\n",
                      body.substr(kPartBytes - 4096));
       }},
      {"the whole file as a 206",
       [&](const SiteRequest&, const std::string& body) {
         return Reply(206, Bytes(0, total - 1, total) + "ETag: " + kValidator + "\r\n", body);
       }},
      {"another ETag",
       [&](const SiteRequest&, const std::string& body) {
         return Reply(206, Bytes(kPartBytes, total - 1, total) + "ETag: \"v2\"\r\n",
                      body.substr(kPartBytes));
       }},
      {"another length",
       [&](const SiteRequest&, const std::string& body) {
         return Reply(206, Bytes(kPartBytes, total - 1, total + 10), body.substr(kPartBytes));
       }},
      {"a 206 without its range",
       [&](const SiteRequest&, const std::string& body) {
         return Reply(206, "", body.substr(kPartBytes));
       }},
      {"a 416 for a part that is not whole",
       [&](const SiteRequest&, const std::string&) {
         return Reply(416, "Content-Range: bytes */" + std::to_string(total) + "\r\n", "");
       }},
      {"a 416 without a length",
       [&](const SiteRequest&, const std::string&) { return Reply(416, "", ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LeavePart();
    const size_t before = site_.RequestsFor("/plain.mp4").size();
    site_.Script("/plain.mp4", Answer::Custom(c.answer));
    ExpectWholeVideo(Download(Lesson("/plain.mp4")));
    const std::vector<SiteRequest> requests = site_.RequestsFor("/plain.mp4");
    ASSERT_EQ(requests.size() - before, 2u);
    EXPECT_EQ(requests[before].range, "bytes=" + std::to_string(kPartBytes) + "-");
    EXPECT_EQ(requests[before].ifRange, kValidator);
    EXPECT_EQ(requests[before + 1].range, "") << "started over";
    std::filesystem::remove(folder_.Path() / "第1课 序曲.mp4");
  }
}

// The answers that do agree finish the .part: the rest appended (and no more than the range
// says, whatever follows), or a 416 that says the .part is the whole file already, or the whole
// file sent again in its place.
TEST_F(AnswerCheckTest, AResumeThatAgreesFinishesThePart) {
  const uint64_t total = Whole().size();
  struct Case {
    const char* name;
    bool partIsWhole;
    Answer::Maker answer;
  };
  const Case cases[] = {
      {"the rest", false,
       [&](const SiteRequest&, const std::string& body) {
         return Reply(206, Bytes(kPartBytes, total - 1, total) + "ETag: " + kValidator + "\r\n",
                      body.substr(kPartBytes));
       }},
      {"the rest and more, ended by a close", false,
       [&](const SiteRequest&, const std::string& body) {
         return "HTTP/1.1 206 X\r\nConnection: close\r\n" + Bytes(kPartBytes, total - 1, total) +
                "\r\n" + body.substr(kPartBytes) + "bytes that belong to no range";
       }},
      {"nothing more", true,
       [&](const SiteRequest&, const std::string&) {
         return Reply(416, "Content-Range: bytes */" + std::to_string(total) + "\r\n", "");
       }},
      {"the whole file again", false,
       [&](const SiteRequest&, const std::string& body) {
         return Reply(200, "ETag: \"v2\"\r\n", body);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LeavePart();
    if (c.partIsWhole) {
      WriteText(Part(), Whole());
    }
    const size_t before = site_.RequestsFor("/plain.mp4").size();
    site_.Script("/plain.mp4", Answer::Custom(c.answer));
    ExpectWholeVideo(Download(Lesson("/plain.mp4")));
    EXPECT_EQ(site_.RequestsFor("/plain.mp4").size() - before, 1u);
    std::filesystem::remove(folder_.Path() / "第1课 序曲.mp4");
  }
}

// A first answer is whole only when its framing marks where it ends and all of it came: a part
// of the file, or a body that ends where the connection closes, is completed by range requests,
// while a chunked one is whole at once.
TEST_F(AnswerCheckTest, AFirstAnswerThatIsNotProvablyWholeIsCompleted) {
  const uint64_t total = Whole().size();
  const uint64_t cut = total * 4 / 10;
  struct Case {
    const char* name;
    Answer::Maker answer;
    size_t requests;
  };
  const Case cases[] = {
      {"a 206 to a request without a range",
       [&](const SiteRequest&, const std::string& body) {
         return Reply(206, Bytes(0, 19999, total), body.substr(0, 20000));
       },
       2},
      {"a body without a length, closed at 40%",
       [&](const SiteRequest&, const std::string& body) {
         return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body.substr(0, cut);
       },
       2},
      {"a chunked body",
       [&](const SiteRequest&, const std::string& body) {
         std::ostringstream chunks;
         chunks << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                << std::hex << body.size() << "\r\n"
                << body << "\r\n0\r\n\r\n";
         return chunks.str();
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = site_.RequestsFor("/plain.mp4").size();
    site_.Script("/plain.mp4", Answer::Custom(c.answer));
    ExpectWholeVideo(Download(Lesson("/plain.mp4")));
    const std::vector<SiteRequest> requests = site_.RequestsFor("/plain.mp4");
    ASSERT_EQ(requests.size() - before, c.requests);
    if (c.requests == 2) {
      EXPECT_EQ(requests[before + 1].range.rfind("bytes=", 0), 0u);
    }
    std::filesystem::remove(folder_.Path() / "第1课 序曲.mp4");
  }
}

// A server that neither says the length nor resumes gives no proof of a whole file, and one that
// encodes the body unasked gives no video: neither is published.
TEST_F(AnswerCheckTest, AnAnswerThatCannotBeTrustedIsNotPublished) {
  struct Case {
    const char* name;
    Answer::Maker answer;
    std::string reason;
  };
  const Case cases[] = {
      {"no length, and no resume",
       [](const SiteRequest&, const std::string& body) {
         return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body.substr(0, body.size() / 3);
       },
       site_.Url("/plain.mp4") +
           " neither says its length nor resumes, so a cut file cannot be told from a whole one "
           "(tried 2 times)"},
      {"an encoding not asked for",
       [](const SiteRequest&, const std::string& body) {
         return Reply(200, "Content-Encoding: gzip\r\n", body);
       },
       site_.Url("/plain.mp4") + " came encoded as \"gzip\", which was not asked for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site_.Script("/plain.mp4", Answer::Custom(c.answer), ScriptedSite::kAlways);
    const LessonProgress progress = Download(Lesson("/plain.mp4"));
    site_.Unscript("/plain.mp4");
    EXPECT_EQ(progress.state, LessonState::kFailed);
    EXPECT_EQ(progress.failure, c.reason);
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "第1课 序曲.mp4"));
  }
}

// An error page at a video's address is no video, whatever the address says: the lesson fails
// with what came, nothing named after it stays, and a rerun tries again.
TEST_F(AnswerCheckTest, AnErrorPageIsNoVideo) {
  const std::string html =
      "<!DOCTYPE html><html><head><title>Expired</title></head><body>This link has "
      "expired.</body></html>\n";
  const std::string json = "{\"error\":\"expired\",\"code\":403}\n";
  struct Case {
    const char* path;
    std::string body;
    std::string what;
  };
  const Case cases[] = {
      {"/expired.mp4", html, "an HTML page of " + std::to_string(html.size()) + " bytes"},
      {"/expired.json.mp4", json, "JSON of " + std::to_string(json.size()) + " bytes"},
      {"/expired.m3u8", html, "an HTML page of " + std::to_string(html.size()) + " bytes"},
      {"/expired.flv", html, "an HTML page of " + std::to_string(html.size()) + " bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    site_.Put(c.path, c.body);
    for (int run = 1; run <= 2; ++run) {
      const LessonProgress progress = Download(Lesson(c.path));
      EXPECT_EQ(progress.state, LessonState::kFailed);
      EXPECT_EQ(progress.failure, site_.Url(c.path) + " gave no video but " + c.what);
      EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{});
    }
    EXPECT_EQ(site_.Count(c.path), 2);
  }
}

// A segment that does not demux as media fails itself and its lesson: never staged, never in the
// video.
TEST_F(AnswerCheckTest, ASegmentThatIsAnErrorPageFailsTheLesson) {
  site_.Script("/ts/seg1.ts", Answer::Custom([](const SiteRequest&, const std::string&) {
                 return Reply(200, "Content-Type: text/html\r\n",
                              "<html><body>Too many requests</body></html>");
               }),
               ScriptedSite::kAlways);
  const LessonProgress progress = Download(Lesson("/ts/index.m3u8"));
  EXPECT_EQ(progress.state, LessonState::kFailed);
  EXPECT_EQ(progress.failure.rfind("segment 1 is no media: ", 0), 0u) << progress.failure;
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "第1课 序曲.mp4"));
  const std::vector<size_t> staged = JournalledSegments(StagingFolder(folder_.Path()));
  EXPECT_EQ(std::count(staged.begin(), staged.end(), 1u), 0);

  site_.Unscript("/ts/seg1.ts");
  ExpectPlayableMp4(Download(Lesson("/ts/index.m3u8")), 3);
}

// Sub-ranges of one file answered with the bytes of another range (the next segment's, under its
// own honest Content-Range) are refused before a byte is staged; an honest server then gives the
// whole lesson.
TEST_F(AnswerCheckTest, AByteRangeAnsweredFromElsewhereIsNeverStaged) {
  std::string all;
  std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
  for (int i = 0; i < 3; ++i) {
    const std::string segment =
        ReadText(SharedTestMedia() / "ts" / ("seg" + std::to_string(i) + ".ts"));
    playlist += "#EXTINF:1,\n#EXT-X-BYTERANGE:" + std::to_string(segment.size()) + "@" +
                std::to_string(all.size()) + "\nall.ts\n";
    all += segment;
  }
  playlist += "#EXT-X-ENDLIST\n";
  site_.Put("/ranges/all.ts", all);
  site_.Put("/ranges/index.m3u8", playlist);
  const uint64_t total = all.size();
  site_.Script("/ranges/all.ts",
               Answer::Custom([total](const SiteRequest& request, const std::string& body) {
                 unsigned long long first = 0;
                 unsigned long long last = 0;
                 sscanf(request.range.c_str(), "bytes=%llu-%llu", &first, &last);
                 const uint64_t length = last - first + 1;
                 const uint64_t from = (first + length) % total;
                 const uint64_t to = std::min<uint64_t>(from + length, total) - 1;
                 return Reply(206, Bytes(from, to, total), body.substr(from, to - from + 1));
               }),
               ScriptedSite::kAlways);
  const LessonProgress progress = Download(Lesson("/ranges/index.m3u8"));
  EXPECT_EQ(progress.state, LessonState::kFailed);
  EXPECT_NE(progress.failure.find(site_.Url("/ranges/all.ts") + " sent bytes "), std::string::npos)
      << progress.failure;
  EXPECT_NE(progress.failure.find(" were asked for"), std::string::npos) << progress.failure;
  EXPECT_EQ(JournalledSegments(StagingFolder(folder_.Path())), std::vector<size_t>{});

  site_.Unscript("/ranges/all.ts");
  ExpectPlayableMp4(Download(Lesson("/ranges/index.m3u8")), 3);
}

}  // namespace
}  // namespace ch
