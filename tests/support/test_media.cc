/*
 * Builds ffmpeg command lines that synthesize a moving test pattern with a sine tone and write it
 * either as one file or as a VOD HLS stream, then inspects results with ffprobe and a null decode.
 * SourceArguments gives the shared input and encoding part, MakeHls appends the HLS muxer options
 * and the playlist path, and MakeMediaFile appends just the output file. ProbeMedia and
 * DecodesCleanly send tool output into a scratch TempDirectory that is removed when they return.
 */
#include "test_media.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "run_command.h"
#include "temp_directory.h"

namespace ch {
namespace {

// The two lavfi inputs feed one output: video at recipe.width by recipe.height and
// recipe.frameRate, audio at 22050 Hz, both cut to recipe.seconds by -t. With the defaults, size
// is "320x180". -g set to the frame rate gives a keyframe interval of one second, e.g. 10 frames
// at 10 fps.
std::vector<std::string> SourceArguments(const TestMediaRecipe& recipe) {
  const std::string size = std::to_string(recipe.width) + "x" + std::to_string(recipe.height);
  std::vector<std::string> arguments = {
      "ffmpeg",
      "-nostdin",
      "-y",
      "-v",
      "error",
      "-f",
      "lavfi",
      "-i",
      "testsrc=size=" + size + ":rate=" + std::to_string(recipe.frameRate),
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=" + std::to_string(recipe.toneHertz) + ":sample_rate=22050",
      "-t",
      std::to_string(recipe.seconds),
      "-c:v",
      recipe.videoEncoder,
      "-pix_fmt",
      "yuv420p",
      "-g",
      std::to_string(recipe.frameRate),
      "-c:a",
      "aac",
      "-b:a",
      "32k"};
  // ultrafast is a libx264 preset name, so the option is added only for that encoder.
  if (recipe.videoEncoder == "libx264") {
    arguments.insert(arguments.end(), {"-preset", "ultrafast"});
  }
  return arguments;
}

bool Run(std::vector<std::string> arguments, const std::filesystem::path& log) {
  return RunCommand(arguments, log.string()) == 0;
}

bool MakeHls(const std::filesystem::path& folder, double segmentSeconds,
             const TestMediaRecipe& recipe, bool fmp4) {
  // Made first because the segments, the playlist and ffmpeg.log all go into this folder.
  std::filesystem::create_directories(folder);
  std::vector<std::string> arguments = SourceArguments(recipe);
  // %d in the segment pattern is numbered from 0 (seg0.ts, seg1.ts, ...), and the extension
  // follows the segment type.
  const std::vector<std::string> hls = {"-f",
                                        "hls",
                                        "-hls_time",
                                        std::to_string(segmentSeconds),
                                        "-hls_playlist_type",
                                        "vod",
                                        "-hls_segment_filename",
                                        (folder / (fmp4 ? "seg%d.m4s" : "seg%d.ts")).string()};
  arguments.insert(arguments.end(), hls.begin(), hls.end());
  if (fmp4) {
    arguments.insert(arguments.end(),
                     {"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4"});
  }
  // The output path comes after every option, where ffmpeg takes its output.
  arguments.push_back((folder / "index.m3u8").string());
  return Run(arguments, folder / "ffmpeg.log");
}

}  // namespace

bool MakeTsHls(const std::filesystem::path& folder, double segmentSeconds,
               const TestMediaRecipe& recipe) {
  return MakeHls(folder, segmentSeconds, recipe, false);
}

bool MakeFmp4Hls(const std::filesystem::path& folder, double segmentSeconds,
                 const TestMediaRecipe& recipe) {
  return MakeHls(folder, segmentSeconds, recipe, true);
}

bool MakeMediaFile(const std::filesystem::path& file, const TestMediaRecipe& recipe) {
  std::vector<std::string> arguments = SourceArguments(recipe);
  arguments.push_back(file.string());
  return Run(arguments, file.parent_path() / "ffmpeg.log");
}

MediaReport ProbeMedia(const std::filesystem::path& file) {
  // Beside the file would not do: its name may already be as long as a name can be.
  const TempDirectory scratch;
  const std::filesystem::path output = scratch.Path() / "probe.json";
  // report keeps readable false and empty fields whenever ffprobe fails or its output is not JSON
  // with a format object.
  MediaReport report;
  if (RunCommand(
          {"ffprobe", "-v", "error", "-of", "json", "-show_streams", "-show_format", file.string()},
          output.string()) != 0) {
    return report;
  }
  std::ifstream text(output);
  // With allow_exceptions false, malformed input gives a discarded value instead of throwing.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.contains("format")) {
    return report;
  }
  report.readable = true;
  const nlohmann::json& format = json["format"];
  report.formatName = format.value("format_name", "");
  // ffprobe writes duration as a string, e.g. "3.000000", hence stod; a missing duration reads as
  // "0".
  report.duration = std::stod(format.value("duration", "0"));
  if (format.contains("tags")) {
    report.majorBrand = format["tags"].value("major_brand", "");
  }
  // A missing streams key iterates an empty array, leaving codecs empty.
  for (const nlohmann::json& stream : json.value("streams", nlohmann::json::array())) {
    report.codecs.push_back(stream.value("codec_name", ""));
  }
  return report;
}

bool DecodesCleanly(const std::filesystem::path& file) {
  const TempDirectory scratch;
  const std::filesystem::path log = scratch.Path() / "decode.log";
  // -f null - decodes every stream and discards the frames, writing no output file.
  const bool exited =
      RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "null", "-"},
                 log.string()) == 0;
  // Success needs both a zero exit and an empty log: at -v error only error messages are printed,
  // so any byte in the log means ffmpeg reported a problem.
  return exited && std::filesystem::file_size(log) == 0;
}

}  // namespace ch
