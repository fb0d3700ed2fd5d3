// The line-by-line reader behind ParsePlaylist: one tag or address line at a time, with the state
// that carries from a tag to the address line it belongs to.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "attribute_list.h"
#include "download/hls_playlist.h"

namespace ch {

class PlaylistReader {
 public:
  Result<Playlist> Read(std::string_view text);

 private:
  Status ReadLine(std::string_view line);
  Status ReadTag(std::string_view name, std::string_view value);
  Status ReadAddress(std::string_view uri);
  Status ReadSegmentAddress(std::string_view uri);
  Status ReadDuration(std::string_view value);
  Status ReadByteRange(std::string_view value);
  Status ReadMediaSequence(std::string_view value);
  Status ReadKey(std::string_view value);
  Status ReadAes128Key(const AttributeList& attributes);
  Status ReadInitSection(std::string_view value);
  Status ReadVariant(std::string_view value);
  Result<Playlist> Finish();
  Failure Malformed(std::string_view what) const;
  Status MarkMedia();
  Status MarkMaster();

  MediaPlaylist media_;
  MasterPlaylist master_;
  size_t lineNumber_ = 0;
  bool isMedia_ = false;
  bool isMaster_ = false;
  bool endList_ = false;
  std::optional<double> pendingDuration_;
  size_t pendingDurationLine_ = 0;
  std::optional<ByteRangeValue> pendingRange_;
  std::optional<Variant> pendingVariant_;
  size_t pendingVariantLine_ = 0;
  int32_t currentKey_ = -1;
  int32_t currentInit_ = -1;
  uint32_t discontinuities_ = 0;
};

}  // namespace ch
