// Short real media made with the ffmpeg tool at test time (a moving test pattern with a sine
// tone), and what ffprobe says about a file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ch {

struct TestMediaRecipe {
  double seconds = 3;
  int width = 320;
  int height = 180;
  int frameRate = 10;
  int toneHertz = 440;
  std::string videoEncoder = "libx264";
};

// Each returns false when ffmpeg fails; the log of the run is then in `folder`/ffmpeg.log.
// An HLS stream of MPEG-TS segments of about `segmentSeconds`: index.m3u8 and seg0.ts, seg1.ts,
// ... in `folder`.
bool MakeTsHls(const std::filesystem::path& folder, double segmentSeconds = 1,
               const TestMediaRecipe& recipe = {});
// The same with fMP4 segments: index.m3u8, init.mp4 and seg0.m4s, seg1.m4s, ...
bool MakeFmp4Hls(const std::filesystem::path& folder, double segmentSeconds = 1,
                 const TestMediaRecipe& recipe = {});
// One file in the container that the extension of `file` names (".mp4", ".mkv", ".ts", ...).
bool MakeMediaFile(const std::filesystem::path& file, const TestMediaRecipe& recipe = {});

struct MediaReport {
  bool readable = false;
  std::string formatName;           // ffprobe's format_name, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
  std::vector<std::string> codecs;  // codec_name of each stream, in order
  double duration = 0;              // the format's duration in seconds
  std::string majorBrand;           // the MP4 major brand, when there is one
};

// `ffprobe -of json -show_streams -show_format` of the file, read into a report.
MediaReport ProbeMedia(const std::filesystem::path& file);

// True when ffmpeg decodes every stream of the file to its end without an error message.
bool DecodesCleanly(const std::filesystem::path& file);

}  // namespace ch
