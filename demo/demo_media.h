// The demo course's videos, made with ffmpeg at build time (media/make_demo_media.sh) and built
// into the program, so the demo site stays one self-contained binary.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ch {

struct EmbeddedFile {
  const char* path;  // relative to the media folder: "clear/index.m3u8", "plain.mp4", ...
  const unsigned char* data;
  size_t size;
};

extern const EmbeddedFile kDemoMediaFiles[];
extern const size_t kDemoMediaFileCount;

// The bytes of the media file at `path`; null when there is none.
std::optional<std::string_view> DemoMediaFile(std::string_view path);

}  // namespace ch
