// Page requests against the curl command-line tool on one loopback server, measured side by side
// in alternating rounds. The server runs in a process of its own (this program started again with
// --serve), so that neither client shares memory or threads with it.
//   fetch_1000: 1000 sequential FetchPageText calls of a small page, against one curl process
//               fetching the same 1000 addresses (it keeps its connection open between them);
//   body_64mb:  one 64 MB body, as throughput.
// Also counts the connections each side opened for its 1000 requests.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_server.h"
#include "http/page_access.h"
#include "http/page_request.h"
#include "loopback_server.h"
#include "rounds.h"
#include "run_command.h"
#include "temp_directory.h"

namespace ch {
namespace {

constexpr int kRounds = 9;
constexpr int kSmallFetches = 1000;
constexpr std::size_t kSmallPageBytes = 2048;
constexpr std::size_t kLargeBodyBytes = 64u * 1024 * 1024;

// The connections the server has seen requests on so far.
int ConnectionsUsed(const ChildServer& server) {
  return TextToInt(FetchPageText(Text(server.Url("/connections"))));
}

std::vector<std::string> SmallPageUrls(const ChildServer& server) {
  std::vector<std::string> urls;
  for (int i = 0; i < kSmallFetches; ++i) {
    urls.push_back(server.Url("/small?n=" + std::to_string(i)));
  }
  return urls;
}

// A curl configuration fetching every address into /dev/null, one after the other.
std::string WriteCurlConfiguration(const TempDirectory& directory,
                                   const std::vector<std::string>& urls) {
  const std::string file = directory.File("urls.conf");
  std::ofstream out(file);
  for (const std::string& url : urls) {
    out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
  }
  return file;
}

struct SideBySide {
  std::vector<double> ours;
  std::vector<double> curl;
};

void BenchSmallFetches(const ChildServer& server, const TempDirectory& directory, double& ratio) {
  const std::vector<std::string> urls = SmallPageUrls(server);
  const std::string configuration = WriteCurlConfiguration(directory, urls);
  SideBySide seconds;
  int curlConnections = 0;
  for (int round = 0; round < kRounds; ++round) {
    seconds.ours.push_back(SecondsOf([&] {
      for (const std::string& url : urls) {
        Check(TextLength(FetchPageText(Text(url))) == kSmallPageBytes, "small page");
      }
    }));
    const int before = ConnectionsUsed(server);
    seconds.curl.push_back(SecondsOf([&] {
      Check(RunCommand({"curl", "-s", "-K", configuration}) == 0, "curl run");
    }));
    curlConnections += ConnectionsUsed(server) - before;
  }
  // Ours are every other connection: the counting requests went over ours as well.
  const int ourConnections = ConnectionsUsed(server) - curlConnections;
  const double ours = Median(seconds.ours);
  const double curl = Median(seconds.curl);
  std::printf("fetch_1000: ours %.3f s, curl tool %.3f s (medians of %d rounds)\n", ours, curl,
              kRounds);
  std::printf("connections opened for %d x %d requests: ours %d, curl tool %d\n", kRounds,
              kSmallFetches, ourConnections, curlConnections);
  ratio = ours / curl;
}

void BenchLargeBody(const ChildServer& server, double& ratio) {
  const std::string url = server.Url("/large");
  SideBySide seconds;
  for (int round = 0; round < kRounds; ++round) {
    seconds.ours.push_back(SecondsOf([&] {
      PageRequest request;
      request.url = Text(url);
      Check(RequestPage(request).Size() == kLargeBodyBytes, "large body");
    }));
    seconds.curl.push_back(SecondsOf([&] {
      Check(RunCommand({"curl", "-s", "-o", "/dev/null", url}) == 0, "curl run");
    }));
  }
  const double megabytes = double(kLargeBodyBytes) / (1024 * 1024);
  const double ours = megabytes / Median(seconds.ours);
  const double curl = megabytes / Median(seconds.curl);
  std::printf("body_64mb: ours %.0f MB/s, curl tool %.0f MB/s (medians of %d rounds)\n", ours, curl,
              kRounds);
  ratio = ours / curl;
}

// Serves until it is ended, after writing its port to standard output.
int Serve() {
  static const std::string smallPage(kSmallPageBytes, 's');
  static const std::string largeBody(kLargeBodyBytes, 'L');
  LoopbackServer* server = nullptr;
  LoopbackServer loopback([&server](httplib::Server& routes) {
    routes.Get("/small", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(smallPage, "text/html");
    });
    routes.Get("/large", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(largeBody, "application/octet-stream");
    });
    routes.Get("/connections", [&server](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::to_string(server->ConnectionsUsed()), "text/plain");
    });
  });
  server = &loopback;
  ServeUntilEnded(loopback.Port());
}

}  // namespace
}  // namespace ch

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) {
    return ch::Serve();
  }
  ch::InitializePageAccess();
  ch::TempDirectory directory;
  ch::ChildServer server(directory, {"--serve"});
  double fetchRatio = 0;
  double bodyRatio = 0;
  ch::BenchSmallFetches(server, directory, fetchRatio);
  ch::BenchLargeBody(server, bodyRatio);
  std::printf("goal fetch_1000_vs_curl_cli %.2f <= 1.0\n", fetchRatio);
  std::printf("goal body_64mb_vs_curl_cli %.2f >= 0.9\n", bodyRatio);
  return 0;
}
