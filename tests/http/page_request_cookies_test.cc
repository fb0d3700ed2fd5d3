// Cookies: the ones a response sets, the shared store used by requests without a cookie text,
// and a caller's own cookie text that replaces the store for its request.
//
// Every server of this program is on 127.0.0.1, where cookies ignore the port, so the shared
// store's contents carry from one test to the next; each test uses cookie names of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "http/page_request.h"
#include "recording_server.h"

namespace ch {
namespace {

// cookieLines must end each line with "\r\n"; the body is always "ok", 2 bytes.
std::string SettingResponse(const std::string& cookieLines) {
  return "HTTP/1.1 200 OK\r\n" + cookieLines + "Content-Length: 2\r\n\r\nok";
}

// The "Cookie:" lines of the last request the server received, each ended by "\r\n".
std::string CookieLinesSeen(const RecordingServer& server) {
  const std::vector<std::string> requests = server.Requests();
  std::string lines;
  if (requests.empty()) {
    return "(no request)";
  }
  const std::string& head = requests.back();
  // at points at the "\r\n" before "Cookie:", so the substring starts 2 bytes later. Its length,
  // the distance from at to the next "\r\n", takes in that line's own "\r\n". "(no request)" keeps
  // an empty request list apart from a request with no Cookie line.
  for (std::size_t at = head.find("\r\nCookie:"); at != std::string::npos;
       at = head.find("\r\nCookie:", at + 2)) {
    lines += head.substr(at + 2, head.find("\r\n", at + 2) - at);
  }
  return lines;
}

// cookiesReturned starts as "before" to show it is replaced, not appended to. Set-Cookie is
// matched in any letter case and only the first item of each line is kept, trimmed. A Set-Cookie2
// line contributes an empty item, giving "c3=3; ; c5=5".
TEST(PageRequestCookies, CollectsTheItemsOfEverySetCookieLine) {
  const struct {
    const char* name;
    const char* lines;
    const char* collected;
  } cases[] = {
      {"both letter cases", "Set-Cookie: c1=1; path=/\r\nset-cookie: c2=2\r\n", "c1=1; c2=2"},
      {"Set-Cookie2 adds an empty item",
       "Set-Cookie: c3=3; path=/\r\nSet-Cookie2: c4=4; Version=1\r\nSet-Cookie: c5=5\r\n",
       "c3=3; ; c5=5"},
      {"no Set-Cookie line", "X-Other: 1\r\n", ""},
      {"attributes dropped", "SET-COOKIE:   c6=six ; HttpOnly\r\n", "c6=six"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServer server(SettingResponse(c.lines));
    PageRequest request;
    request.url = Text(server.Url("/set"));
    request.cookiesReturned = "before";
    EXPECT_EQ(RequestPage(request).View(), "ok");
    EXPECT_EQ(request.cookiesReturned.View(), c.collected);
    EXPECT_NE(request.responseHeaders.View().find("HTTP/1.1 200 OK\r\n"), std::string_view::npos);
  }
}

// The cookie set by one server is sent to a different server on the same host, both from this
// thread and from a new one.
TEST(PageRequestCookies, SharedStoreServesLaterRequestsOfEveryThread) {
  RecordingServer setter(SettingResponse("Set-Cookie: shared1=v1; path=/\r\n"));
  RecordingServer reader;
  EXPECT_EQ(FetchPageText(Text(setter.Url("/set"))).View(), "ok");

  EXPECT_EQ(FetchPageText(Text(reader.Url("/same-thread"))).View(), "ok");
  EXPECT_NE(CookieLinesSeen(reader).find("shared1=v1"), std::string::npos);

  Text fromOtherThread;
  std::thread other([&] { fromOtherThread = FetchPageText(Text(reader.Url("/other-thread"))); });
  other.join();
  EXPECT_EQ(fromOtherThread.View(), "ok");
  EXPECT_NE(CookieLinesSeen(reader).find("shared1=v1"), std::string::npos);
}

// 4 threads of 25 requests each must give all 100 pages; the last request seen still carries the
// cookie the same requests set.
TEST(PageRequestCookies, ThreadsUseTheSharedStoreAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRequestsEach = 25;
  RecordingServer setter(SettingResponse("Set-Cookie: busy=1; path=/\r\n"));
  std::atomic<int> pagesFetched{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRequestsEach; ++i) {
        if (FetchPageText(Text(setter.Url("/busy"))).View() == "ok") {
          ++pagesFetched;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(pagesFetched.load(), kThreads * kRequestsEach);
  EXPECT_NE(CookieLinesSeen(setter).find("busy=1"), std::string::npos);
}

// An empty own cookie text sends no Cookie line. The cookie the response sets is merged into
// request.cookies and not into the shared store, as the later store-using request shows.
TEST(PageRequestCookies, GivenEmptyTextSendsNoCookieAndKeepsTheStoreOut) {
  RecordingServer setter(SettingResponse("Set-Cookie: store2=s; path=/\r\n"));
  FetchPageText(Text(setter.Url("/fill-store")));

  RecordingServer ownSetter(SettingResponse("Set-Cookie: own2=o; path=/\r\n"));
  PageRequest request;
  request.url = Text(ownSetter.Url("/own"));
  request.cookies = Text("");
  EXPECT_EQ(RequestPage(request).View(), "ok");
  EXPECT_EQ(CookieLinesSeen(ownSetter), "");
  EXPECT_EQ(request.cookies->View(), "own2=o");
  EXPECT_EQ(request.cookiesReturned.View(), "own2=o");

  // The cookie set for a request with its own cookie text never reached the store.
  RecordingServer reader;
  FetchPageText(Text(reader.Url("/after")));
  EXPECT_NE(CookieLinesSeen(reader).find("store2=s"), std::string::npos);
  EXPECT_EQ(CookieLinesSeen(reader).find("own2"), std::string::npos);
}

// The given text is sent exactly as given, while the merge writes its result back into
// request.cookies with spaces inside values removed, so "k3=9 9" becomes "k3=99"; a deleted name
// disappears from the merge but is still returned.
TEST(PageRequestCookies, GivenTextIsTheOnlyCookieLineAndTakesTheMerge) {
  RecordingServer setter(SettingResponse("Set-Cookie: store3=s; path=/\r\n"));
  FetchPageText(Text(setter.Url("/fill-store")));

  const struct {
    const char* name;
    const char* given;
    const char* setLines;
    const char* merged;
    const char* returned;
  } cases[] = {
      {"new value replaces old", "k3=1; m3=2", "Set-Cookie: k3=9 9; path=/\r\n", "k3=99; m3=2",
       "k3=99"},
      {"deletion removes the item", "k3=1; m3=2", "Set-Cookie: m3=deleted; path=/\r\n", "k3=1",
       "m3=deleted"},
      {"nothing set keeps the text without spaces", "k3=1; m3=2", "", "k3=1; m3=2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServer server(SettingResponse(c.setLines));
    PageRequest request;
    request.url = Text(server.Url("/own"));
    request.cookies = Text(c.given);
    EXPECT_EQ(RequestPage(request).View(), "ok");
    EXPECT_EQ(CookieLinesSeen(server), "Cookie: " + std::string(c.given) + "\r\n");
    EXPECT_EQ(request.cookies->View(), c.merged);
    EXPECT_EQ(request.cookiesReturned.View(), c.returned);
  }
}

// Even when the connection is refused, the given text comes back with spaces removed ("a = 1"
// becomes "a=1"). cookiesReturned is emptied, and responseHeaders holds 5000 spaces.
TEST(PageRequestCookies, FailedRequestStillMergesNothingIntoGivenText) {
  PageRequest request;
  request.url = Text("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/");
  request.cookies = Text("a = 1; b=2");
  request.cookiesReturned = "before";
  EXPECT_EQ(BytesLength(RequestPage(request)), 0);
  EXPECT_EQ(request.cookies->View(), "a=1; b=2");
  EXPECT_EQ(request.cookiesReturned.View(), "");
  EXPECT_EQ(request.responseHeaders.View(), std::string(5000, ' '));
}

}  // namespace
}  // namespace ch
