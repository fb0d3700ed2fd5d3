// HLS playlists (RFC 8216) read into plain values: a master playlist's variants or a media
// playlist's segments with their byte ranges, keys and initialisation sections. Addresses are
// kept as written; they are resolved against the playlist's own address by the caller.
//
// What is refused, with a reason naming the line: a text that does not start with "#EXTM3U"
// (after an optional UTF-8 byte order mark); a media playlist without EXT-X-ENDLIST (a live
// stream: it has no end to download); an EXT-X-KEY method other than NONE and AES-128 (named), or
// a KEYFORMAT other than "identity"; a malformed tag this reader relies on (EXTINF,
// EXT-X-BYTERANGE, EXT-X-KEY, EXT-X-MAP, EXT-X-MEDIA-SEQUENCE, EXT-X-STREAM-INF and their attribute
// lists); an address line without its EXTINF or STREAM-INF, or one of those without its address
// line; a playlist that mixes variants and segments; more than kMostSegments segments. A
// half-understood playlist would give a broken video, so a malformed line refuses the whole
// playlist rather than being skipped.
// What is ignored: blank lines, comments (a "#" not followed by "EXT") and tags this reader does
// not use (RFC 8216 asks clients to ignore unknown tags).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "download/result.h"

namespace ch {

// The most segments a media playlist may list: a lesson of a million one-second segments is
// eleven days long.
inline constexpr size_t kMostSegments = 1000000;

struct ByteRange {
  uint64_t length = 0;
  uint64_t offset = 0;
  bool operator==(const ByteRange&) const = default;
};

using AesIv = std::array<uint8_t, 16>;

// An AES-128 key that applies to segments: where the 16 key bytes are, and the IV when the
// playlist gives one (otherwise each segment's sequence number is its IV).
struct SegmentKey {
  std::string uri;
  std::optional<AesIv> iv;
  bool operator==(const SegmentKey&) const = default;
};

// EXT-X-MAP: the initialisation section (fMP4 header) that the following segments need.
struct InitSection {
  std::string uri;
  std::optional<ByteRange> range;
  int32_t keyIndex = -1;  // into MediaPlaylist::keys; -1: not encrypted
  bool operator==(const InitSection&) const = default;
};

// One segment; the key and initialisation section are shared with its neighbours by index.
struct MediaSegment {
  std::string uri;
  double duration = 0;
  std::optional<ByteRange> range;
  int32_t keyIndex = -1;            // into MediaPlaylist::keys; -1: not encrypted
  int32_t initIndex = -1;           // into MediaPlaylist::initSections; -1: none
  uint32_t discontinuityCount = 0;  // EXT-X-DISCONTINUITY tags before this segment
};

struct MediaPlaylist {
  uint64_t mediaSequence = 0;
  std::vector<SegmentKey> keys;
  std::vector<InitSection> initSections;
  std::vector<MediaSegment> segments;

  // The media sequence number of segments[index] (EXT-X-MEDIA-SEQUENCE + index).
  uint64_t SequenceNumber(size_t index) const { return mediaSequence + index; }
};

struct Variant {
  std::string uri;
  uint64_t bandwidth = 0;
  uint32_t width = 0;  // 0 x 0 when RESOLUTION is absent
  uint32_t height = 0;
};

struct MasterPlaylist {
  std::vector<Variant> variants;
};

using Playlist = std::variant<MasterPlaylist, MediaPlaylist>;

// Reads a whole playlist text.
Result<Playlist> ParsePlaylist(std::string_view text);

// The variant to download: the highest BANDWIDTH, ties going to the larger RESOLUTION in pixels,
// then to the earlier one. Null for a master playlist without variants.
const Variant* ChooseVariant(const MasterPlaylist& master);

// What the first bytes of a body say it is. kUndecided: too few bytes yet to tell.
enum class BodyKind { kUndecided, kPlaylist, kMedia };
// A body that starts with "#EXTM3U", after an optional UTF-8 byte order mark, is a playlist;
// anything else is a media file. `complete`: `firstBytes` is the whole body.
BodyKind SniffBody(std::string_view firstBytes, bool complete);

}  // namespace ch
