// A digest of everything in a media playlist that decides the bytes of the staged pieces, so that
// a staging folder left by an earlier run is reused only for the same segment list.
#pragma once

#include <string>

#include "download/hls_playlist.h"

namespace ch {

// SHA-256 in lower-case hex over the media sequence, the segments (address, byte range, key,
// initialisation section) and the keys and initialisation sections they refer to.
std::string SegmentListDigest(const MediaPlaylist& playlist);

}  // namespace ch
