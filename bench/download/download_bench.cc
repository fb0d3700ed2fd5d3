// Downloading a lesson against the download tools, on one loopback server that runs in a process
// of its own (this program started again with --serve), measured side by side in alternating
// rounds:
//   hls:   a 200-segment HLS video of about 512 KB segments (100 MB of MPEG-TS), downloaded and
//          remuxed into one MP4 by DownloadLesson with the program's fetcher (4 transfers at a
//          time), against aria2c fetching the same 200 segment addresses, 4 at a time, one
//          connection per server, into a folder alike (no remux: aria2c only fetches);
//   plain: one MP4 of about 250 MB, by the plain download path (which checks that it is media
//          and keeps it as it is), against `curl -o FILE`.
// The peak memory of the HLS download is measured in a fresh process (--peak-hls), and how soon a
// cancel ends the HLS download, as its last segments arrive and in its remux.
// Ours syncs what it writes before the file gets its name (so that a crash leaves the old state or
// the new one); the tools leave their bytes in the page cache and exit, which counts most on the
// plain file.
//
// The media: ffmpeg makes one MPEG-TS of real H.264 and AAC at about 16 Mbit/s, which is cut into
// 200 pieces at 188-byte packet boundaries. A transport stream cut between packets is still a
// transport stream: every piece holds whole packets, and the pieces one after the other give back
// the file, which is what the remux reads. The bench checks the resulting MP4 lasts as long as the
// source.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cancel_latency.h"
#include "child_server.h"
#include "download/lesson_downloader.h"
#include "fetcher/http_fetcher.h"
#include "loopback_server.h"
#include "rounds.h"
#include "run_command.h"
#include "temp_directory.h"
#include "test_media.h"

namespace ch {
namespace {

constexpr int kRounds = 5;
constexpr int kSegments = 200;
constexpr int kPacketBytes = 188;
constexpr double kSourceSeconds = 52;

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The media folder: seg0.ts ... seg199.ts, index.m3u8, and plain.mp4 (the source played twice,
// copied into an MP4, so that the plain path keeps it as it is).
void MakeMedia(const std::filesystem::path& folder) {
  const std::filesystem::path source = folder / "source.ts";
  const int made = RunCommand({"ffmpeg",
                               "-nostdin",
                               "-y",
                               "-v",
                               "error",
                               "-f",
                               "lavfi",
                               "-i",
                               "testsrc2=size=1280x720:rate=25",
                               "-f",
                               "lavfi",
                               "-i",
                               "sine=frequency=440:sample_rate=44100",
                               "-t",
                               std::to_string(kSourceSeconds),
                               "-c:v",
                               "libx264",
                               "-preset",
                               "ultrafast",
                               "-b:v",
                               "20M",
                               "-minrate",
                               "20M",
                               "-maxrate",
                               "20M",
                               "-bufsize",
                               "20M",
                               "-pix_fmt",
                               "yuv420p",
                               "-g",
                               "50",
                               "-c:a",
                               "aac",
                               "-b:a",
                               "128k",
                               "-f",
                               "mpegts",
                               source.string()},
                              (folder / "ffmpeg.log").string());
  Check(made == 0, "ffmpeg made no source video");
  const std::string ts = ReadFile(source);
  Check(ts.size() % kPacketBytes == 0 && ts[0] == 0x47, "the source is whole TS packets");
  const std::size_t packets = ts.size() / kPacketBytes;
  std::string playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n";
  for (int i = 0; i < kSegments; ++i) {
    const std::size_t first = packets * i / kSegments;
    const std::size_t end = packets * (i + 1) / kSegments;
    const std::string name = "seg" + std::to_string(i) + ".ts";
    WriteFile(folder / name,
              std::string_view(ts).substr(first * kPacketBytes, (end - first) * kPacketBytes));
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.6f", kSourceSeconds / kSegments);
    playlist += std::string("#EXTINF:") + duration + ",\n" + name + "\n";
  }
  WriteFile(folder / "index.m3u8", playlist + "#EXT-X-ENDLIST\n");
  std::printf("media: %d segments of %.0f KB, %.1f MB of MPEG-TS\n", kSegments,
              double(ts.size()) / kSegments / 1024, double(ts.size()) / (1 << 20));
  Check(RunCommand({"ffmpeg", "-nostdin", "-y", "-v", "error", "-stream_loop", "1", "-i",
                    source.string(), "-c", "copy", "-f", "mp4", (folder / "plain.mp4").string()},
                   (folder / "ffmpeg.log").string()) == 0,
        "ffmpeg made no plain MP4");
  std::printf("plain: an MP4 of %.1f MB\n",
              double(std::filesystem::file_size(folder / "plain.mp4")) / (1 << 20));
  std::filesystem::remove(source);
}

class Silent : public DownloadObserver {
 public:
  void LessonChanged(const LessonProgress&) override {}
};

// One lesson by the program's own path into `folder`.
LessonProgress DownloadOurs(const std::string& address, const std::filesystem::path& folder) {
  const DownloadCancel cancel;
  const std::unique_ptr<SegmentFetcher> fetcher = MakeHttpFetcher(HttpFetcherSettings(), cancel);
  Silent silent;
  return DownloadLesson(LessonVideo{1, "bench", address, ""}, folder, DownloadSettings(), *fetcher,
                        silent, cancel);
}

// A fresh empty folder.
std::filesystem::path Fresh(const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

struct SideBySide {
  std::vector<double> ours;
  std::vector<double> tool;
};

void PrintRounds(const char* name, const char* tool, const SideBySide& seconds) {
  for (std::size_t i = 0; i < seconds.ours.size(); ++i) {
    std::printf("%s round %zu: ours %.3f s, %s %.3f s\n", name, i + 1, seconds.ours[i], tool,
                seconds.tool[i]);
  }
}

double BenchHls(const ChildServer& server, const TempDirectory& directory) {
  const std::string urls = directory.File("urls.txt");
  {
    std::ofstream list(urls);
    for (int i = 0; i < kSegments; ++i) {
      list << server.Url("/seg" + std::to_string(i) + ".ts") << "\n";
    }
  }
  const std::filesystem::path folder = directory.Path() / "hls";
  SideBySide seconds;
  for (int round = 0; round < kRounds; ++round) {
    Fresh(folder);
    LessonProgress progress;
    seconds.ours.push_back(
        SecondsOf([&] { progress = DownloadOurs(server.Url("/index.m3u8"), folder); }));
    Check(progress.state == LessonState::kDone, "our HLS download: " + progress.failure);
    if (round == 0) {
      const MediaReport report = ProbeMedia(progress.file);
      Check(report.codecs == std::vector<std::string>{"h264", "aac"} &&
                std::abs(report.duration - kSourceSeconds) < 0.5,
            "the MP4 holds the source");
    }
    Fresh(folder);
    seconds.tool.push_back(SecondsOf([&] {
      Check(RunCommand({"aria2c", "-q", "-i", urls, "-j", "4", "-x", "1", "--allow-overwrite=true",
                        "-d", folder.string()}) == 0,
            "aria2c run");
    }));
    Check(std::filesystem::file_size(folder / "seg199.ts") > 0, "aria2c fetched the segments");
  }
  PrintRounds("hls", "aria2c", seconds);
  const double ours = Median(seconds.ours);
  const double tool = Median(seconds.tool);
  std::printf("hls: ours %.3f s, aria2c %.3f s (medians of %d rounds)\n", ours, tool, kRounds);
  return ours / tool;
}

double BenchPlain(const ChildServer& server, const TempDirectory& directory,
                  std::uintmax_t plainBytes) {
  const std::filesystem::path folder = directory.Path() / "plain";
  SideBySide seconds;
  for (int round = 0; round < kRounds; ++round) {
    Fresh(folder);
    LessonProgress progress;
    seconds.ours.push_back(
        SecondsOf([&] { progress = DownloadOurs(server.Url("/plain.mp4"), folder); }));
    Check(progress.state == LessonState::kDone &&
              std::filesystem::file_size(progress.file) == plainBytes,
          "our plain download: " + progress.failure);
    Fresh(folder);
    seconds.tool.push_back(SecondsOf([&] {
      Check(RunCommand({"curl", "-s", "-o", (folder / "plain.mp4").string(),
                        server.Url("/plain.mp4")}) == 0,
            "curl run");
    }));
    Check(std::filesystem::file_size(folder / "plain.mp4") == plainBytes, "curl fetched it");
  }
  PrintRounds("plain", "curl", seconds);
  const double ours = Median(seconds.ours);
  const double tool = Median(seconds.tool);
  std::printf("plain: ours %.3f s, curl %.3f s (medians of %d rounds)\n", ours, tool, kRounds);
  return ours / tool;
}

// The peak resident memory of a fresh process that downloads the HLS lesson once, in MB.
double PeakHlsMegabytes(const ChildServer& server, const TempDirectory& directory) {
  const std::string output = directory.File("peak");
  Check(RunCommand({"/proc/self/exe", "--peak-hls", server.Url("/index.m3u8"),
                    (directory.Path() / "peak-folder").string()},
                   output) == 0,
        "the measuring process");
  double megabytes = 0;
  std::ifstream(output) >> megabytes;
  std::printf("peak memory of an HLS download: %.1f MB\n", megabytes);
  return megabytes;
}

// A figure of /proc/self/status in MB ("VmHWM").
double StatusMegabytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      return std::stod(line.substr(field.size() + 1)) / 1024;
    }
  }
  return 0;
}

int PeakHls(const std::string& address, const std::filesystem::path& folder) {
  const LessonProgress progress = DownloadOurs(address, Fresh(folder));
  Check(progress.state == LessonState::kDone, "the measured download: " + progress.failure);
  std::printf("%.1f\n", StatusMegabytes("VmHWM"));
  return 0;
}

// Serves the media folder until it is ended, after writing its port to standard output.
int Serve(const std::string& media) {
  LoopbackServer loopback(
      [&media](httplib::Server& routes) { routes.set_mount_point("/", media); });
  ServeUntilEnded(loopback.Port());
}

}  // namespace
}  // namespace ch

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) {
    return ch::Serve(argv[2]);
  }
  if (argc == 4 && std::strcmp(argv[1], "--peak-hls") == 0) {
    return ch::PeakHls(argv[2], argv[3]);
  }
  ch::TempDirectory directory;
  const std::filesystem::path media = directory.Path() / "media";
  std::filesystem::create_directories(media);
  ch::MakeMedia(media);
  ch::ChildServer server(directory, {"--serve", media.string()});
  const double hls = ch::BenchHls(server, directory);
  const double plain =
      ch::BenchPlain(server, directory, std::filesystem::file_size(media / "plain.mp4"));
  const double peak = ch::PeakHlsMegabytes(server, directory);
  const ch::CancelLatency cancel =
      ch::MeasureCancelLatency(server.Url("/index.m3u8"), directory, ch::kRounds);
  std::printf("goal hls_download_vs_aria2c %.2f <= 1.0\n", hls);
  std::printf("goal plain_file_vs_curl_cli %.2f <= 1.1\n", plain);
  std::printf("goal download_peak_rss_mb %.1f < 64\n", peak);
  std::printf("goal cancel_at_the_last_segments_seconds %.3f <= 1\n", cancel.lastSegments);
  std::printf("goal cancel_in_the_remux_seconds %.3f <= 1\n", cancel.remux);
  return 0;
}
