// Feeds server-sent bytes to the download's readers and checks what they promise: a playlist is
// refused with a reason or read into values that hold together, a body's first bytes are judged
// the same way when more of them come, and a Content-Range is refused or consistent.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "content_range.h"
#include "download/hls_playlist.h"

namespace {

void Expect(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void CheckMedia(const ch::MediaPlaylist& media) {
  Expect(media.segments.size() <= ch::kMostSegments);
  for (const ch::MediaSegment& segment : media.segments) {
    Expect(segment.keyIndex < static_cast<int32_t>(media.keys.size()));
    Expect(segment.initIndex < static_cast<int32_t>(media.initSections.size()));
    Expect(segment.duration >= 0);
    if (segment.range) {
      Expect(segment.range->offset <= UINT64_MAX - segment.range->length);
    }
  }
}

void CheckPlaylist(std::string_view text) {
  const ch::Result<ch::Playlist> parsed = ch::ParsePlaylist(text);
  if (!parsed.Ok()) {
    Expect(!parsed.Reason().empty());
    return;
  }
  if (const auto* media = std::get_if<ch::MediaPlaylist>(&parsed.Value())) {
    CheckMedia(*media);
  } else {
    const auto& master = std::get<ch::MasterPlaylist>(parsed.Value());
    Expect(master.variants.empty() == (ch::ChooseVariant(master) == nullptr));
  }
}

void CheckSniff(std::string_view bytes) {
  const ch::BodyKind whole = ch::SniffBody(bytes, true);
  Expect(whole != ch::BodyKind::kUndecided);
  // A decision made on a prefix stands once the rest is there.
  for (size_t length = 0; length <= bytes.size() && length <= 16; ++length) {
    const ch::BodyKind early = ch::SniffBody(bytes.substr(0, length), false);
    Expect(early == ch::BodyKind::kUndecided || early == whole);
  }
}

void CheckContentRange(std::string_view value) {
  const std::optional<ch::ContentRange> range = ch::ParseContentRange(value);
  if (!range) {
    return;
  }
  Expect(range->first.has_value() == range->last.has_value());
  Expect(range->first || range->total);
  if (range->first) {
    Expect(*range->first <= *range->last);
    Expect(!range->total || *range->last < *range->total);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckPlaylist(bytes);
  CheckSniff(bytes);
  CheckContentRange(bytes);
  return 0;
}
