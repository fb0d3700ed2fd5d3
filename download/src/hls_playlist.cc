/*
 * Parses playlist text with PlaylistReader, picks a master playlist's variant, and sniffs whether
 * a body's first bytes open a playlist or are media. Sniffing can be asked again as more bytes
 * arrive: until `complete`, a body that is still a prefix of the expected start stays undecided.
 */
#include "download/hls_playlist.h"

#include <algorithm>

#include "playlist_reader.h"

namespace ch {
namespace {

constexpr std::string_view kPlaylistStart = "#EXTM3U";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// How far `bytes` agrees with `expected`: the whole of `expected` (true), a prefix of it that
// more bytes may complete (nullopt), or a mismatch (false).
std::optional<bool> MatchesStart(std::string_view bytes, std::string_view expected) {
  // Only the overlapping bytes are compared: with bytes "#EX" and expected "#EXTM3U", common is 3,
  // the prefix matches, and nullopt says more bytes may still decide.
  const size_t common = std::min(bytes.size(), expected.size());
  if (bytes.substr(0, common) != expected.substr(0, common)) {
    return false;
  }
  return common == expected.size() ? std::optional<bool>(true) : std::nullopt;
}

}  // namespace

Result<Playlist> ParsePlaylist(std::string_view text) {
  return PlaylistReader().Read(text);
}

const Variant* ChooseVariant(const MasterPlaylist& master) {
  const Variant* best = nullptr;
  for (const Variant& variant : master.variants) {
    const auto pixels = [](const Variant& v) { return uint64_t{v.width} * v.height; };
    // A greater bandwidth wins, a tie goes to the larger picture, and on a full tie the first
    // listed stays; no variants gives nullptr.
    if (best == nullptr || variant.bandwidth > best->bandwidth ||
        (variant.bandwidth == best->bandwidth && pixels(variant) > pixels(*best))) {
      best = &variant;
    }
  }
  return best;
}

BodyKind SniffBody(std::string_view firstBytes, bool complete) {
  std::string_view rest = firstBytes;
  const std::optional<bool> bom = MatchesStart(rest, kByteOrderMark);
  if (bom == true) {
    rest.remove_prefix(kByteOrderMark.size());
  } else if (!bom && !complete) {
    return BodyKind::kUndecided;
  }
  const std::optional<bool> start = MatchesStart(rest, kPlaylistStart);
  if (start == true) {
    return BodyKind::kPlaylist;
  }
  if (!start && !complete) {
    return BodyKind::kUndecided;
  }
  return BodyKind::kMedia;
}

}  // namespace ch
