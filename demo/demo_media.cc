/*
 * Finds an embedded media file by exact path, with a linear search, returning a view of its bytes
 * without copying them.
 */
#include "demo_media.h"

namespace ch {

std::optional<std::string_view> DemoMediaFile(std::string_view path) {
  for (size_t i = 0; i < kDemoMediaFileCount; ++i) {
    if (path == kDemoMediaFiles[i].path) {
      return std::string_view(reinterpret_cast<const char*>(kDemoMediaFiles[i].data),
                              kDemoMediaFiles[i].size);
    }
  }
  return std::nullopt;
}

}  // namespace ch
