// The memory a page of 48 MB takes while it is fetched into a text: the peak resident size of a
// fresh process over its size just before the request, as a share of the body. Ours hands the
// received body over to the text; the baseline is the same request with the body copied into the
// text, as the page layer did before. Each measurement runs in a process of its own (this program
// started again with --fetch), so that no earlier allocation hides the peak.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "http/page_access.h"
#include "http/page_request.h"
#include "loopback_server.h"
#include "rounds.h"
#include "run_command.h"
#include "temp_directory.h"

namespace ch {
namespace {

constexpr std::size_t kBodyBytes = 48u * 1024 * 1024;
constexpr int kRounds = 5;

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long StatusBytes(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(name) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) {
      return std::stoll(line.substr(prefix.size())) * 1024;
    }
  }
  return -1;
}

// In the child: fetches `url` the given way and prints the peak growth over the body size.
int Fetch(const std::string& url, const std::string& way) {
  InitializePageAccess();
  const long long before = StatusBytes("VmRSS");
  std::size_t size = 0;
  if (way == "moved") {
    size = FetchPage(Text(url)).text.Size();
  } else {
    PageRequest request;
    request.url = Text(url);
    const ByteSet body = RequestPage(request);
    size = BytesToText(body).Size();  // a copy of the body
  }
  const long long peak = StatusBytes("VmHWM");
  if (size != kBodyBytes) {
    std::fprintf(stderr, "FAILED: fetched %zu bytes, expected %zu\n", size, kBodyBytes);
    return 1;
  }
  std::printf("%.4f\n", static_cast<double>(peak - before) / kBodyBytes);
  return 0;
}

// Runs this program again with --fetch and reads its ratio; negative when it failed.
double MeasureInChild(const std::string& self, const std::string& url, const std::string& way,
                      const TempDirectory& directory) {
  const std::string output = directory.File("ratio-" + way);
  if (RunCommand({self, "--fetch", url, way}, output) != 0) {
    return -1;
  }
  double ratio = -1;
  std::ifstream(output) >> ratio;
  return ratio;
}

int Measure(const std::string& self) {
  const std::string block(256 * 1024, 'p');
  LoopbackServer server([&block](httplib::Server& s) {
    s.Get("/page", [&block](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(
          kBodyBytes, "text/html",
          [&block](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const std::size_t piece = std::min({length, block.size(), kBodyBytes - offset});
            return sink.write(block.data(), piece);
          });
    });
  });
  TempDirectory directory;
  std::vector<double> moved;
  std::vector<double> copied;
  for (int round = 0; round < kRounds; ++round) {
    const double ours = MeasureInChild(self, server.Url("/page"), "moved", directory);
    const double baseline = MeasureInChild(self, server.Url("/page"), "copied", directory);
    if (ours < 0 || baseline < 0) {
      std::fprintf(stderr, "FAILED: a measuring process failed\n");
      return 1;
    }
    moved.push_back(ours);
    copied.push_back(baseline);
  }
  std::printf("48 MB page, peak growth of a fresh process over the body, %d rounds each\n",
              kRounds);
  std::printf("body handed over (ours)    median %.3f\n", Median(moved));
  std::printf("body copied (baseline)     median %.3f\n", Median(copied));
  std::printf("goal page_peak_rss_over_body %.2f <= 1.2\n", Median(moved));
  return 0;
}

}  // namespace
}  // namespace ch

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--fetch") == 0) {
    return ch::Fetch(argv[2], argv[3]);
  }
  return ch::Measure(argv[0]);
}
