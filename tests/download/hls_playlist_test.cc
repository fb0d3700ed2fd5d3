/*
 * Tests the HLS playlist parser, which returns either a master playlist of variants or a media
 * playlist of segments. The tests also cover the rule for choosing a variant and the first-byte
 * check that tells a playlist from media. A media playlist holds its keys and initialisation
 * sections once each, and every segment points at them by index, with -1 for none. A refusal says
 * why and, where it can, names the line. A further test checks the one-million-segment bound and
 * the line at which going past it is reported.
 */
#include "download/hls_playlist.h"

#include <gtest/gtest.h>

#include <string>

namespace ch {
namespace {

// Records a failure and returns an empty playlist if parsing fails or gives a master playlist. The
// caller's size assertions then fail cleanly instead of reading a wrong alternative.
MediaPlaylist ParseMedia(const std::string& text) {
  Result<Playlist> parsed = ParsePlaylist(text);
  EXPECT_TRUE(parsed.Ok()) << parsed.Reason();
  if (!parsed.Ok() || !std::holds_alternative<MediaPlaylist>(parsed.Value())) {
    ADD_FAILURE() << "not a media playlist";
    return {};
  }
  // Moves the media playlist out of the parsed variant instead of copying it.
  return std::get<MediaPlaylist>(std::move(parsed.Value()));
}

MasterPlaylist ParseMaster(const std::string& text) {
  Result<Playlist> parsed = ParsePlaylist(text);
  EXPECT_TRUE(parsed.Ok()) << parsed.Reason();
  if (!parsed.Ok() || !std::holds_alternative<MasterPlaylist>(parsed.Value())) {
    ADD_FAILURE() << "not a master playlist";
    return {};
  }
  return std::get<MasterPlaylist>(std::move(parsed.Value()));
}

TEST(HlsPlaylistTest, MasterPlaylistVariants) {
  // Attributes may come in any order, and a quoted CODECS value may hold a comma. Comment lines
  // and blank lines between a tag and its address are skipped. A variant without RESOLUTION gets a
  // width and height of 0.
  const MasterPlaylist master = ParseMaster(
      "#EXTM3U\n"
      "#EXT-X-VERSION:3\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\"\n"
      "low/index.m3u8\n"
      "# a comment between variants\n"
      "#EXT-X-STREAM-INF:RESOLUTION=1280x720,BANDWIDTH=2500000\n"
      "\n"
      "https://cdn.example/hd/index.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=150000\n"
      "audio.m3u8\n");
  ASSERT_EQ(master.variants.size(), 3u);
  EXPECT_EQ(master.variants[0].uri, "low/index.m3u8");
  EXPECT_EQ(master.variants[0].bandwidth, 800000u);
  EXPECT_EQ(master.variants[0].width, 640u);
  EXPECT_EQ(master.variants[0].height, 360u);
  EXPECT_EQ(master.variants[1].uri, "https://cdn.example/hd/index.m3u8");
  EXPECT_EQ(master.variants[1].bandwidth, 2500000u);
  EXPECT_EQ(master.variants[2].width, 0u);
  // Bandwidth decides here: 2500000 beats 800000 and 150000, even though the winner's tag lists
  // RESOLUTION first.
  ASSERT_NE(ChooseVariant(master), nullptr);
  EXPECT_EQ(ChooseVariant(master)->uri, "https://cdn.example/hd/index.m3u8");
}

TEST(HlsPlaylistTest, ChoosingAVariant) {
  struct Case {
    const char* name;
    std::vector<Variant> variants;
    const char* chosen;
  };
  // Bandwidth comes first. A tie goes to width times height, so 500*500 = 250000 beats 1000*100 =
  // 100000. A full tie goes to the first in order, and an empty list gives nullptr.
  const Case cases[] = {
      {"highest bandwidth", {{"a", 100, 1920, 1080}, {"b", 300, 320, 180}, {"c", 200, 0, 0}}, "b"},
      {"tie goes to more pixels", {{"a", 300, 640, 360}, {"b", 300, 1280, 720}}, "b"},
      {"pixels, not width", {{"a", 300, 1000, 100}, {"b", 300, 500, 500}}, "b"},
      {"full tie goes to the first", {{"a", 300, 640, 360}, {"b", 300, 640, 360}}, "a"},
      {"none", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MasterPlaylist master{c.variants};
    const Variant* chosen = ChooseVariant(master);
    if (c.chosen == nullptr) {
      EXPECT_EQ(chosen, nullptr);
    } else {
      ASSERT_NE(chosen, nullptr);
      EXPECT_EQ(chosen->uri, c.chosen);
    }
  }
}

TEST(HlsPlaylistTest, MediaSegmentsWithDurationsAndSequenceNumbers) {
  // The playlist starts with a byte-order mark and uses CRLF line ends. The unknown tag is
  // ignored, the title after the EXTINF comma is dropped, and the trailing spaces after seg-9.ts
  // are trimmed. The %20 in the query stays as written.
  const MediaPlaylist media = ParseMedia(
      "\xEF\xBB\xBF#EXTM3U\r\n"
      "#EXT-X-TARGETDURATION:10\r\n"
      "#EXT-X-MEDIA-SEQUENCE:7\r\n"
      "#EXT-X-PLAYLIST-TYPE:VOD\r\n"
      "#EXTINF:9.009,first part\r\n"
      "seg-7.ts\r\n"
      "#EXT-X-SOME-FUTURE-TAG:X=1\r\n"
      "#EXTINF:10,\r\n"
      "http://other.example/seg-8.ts?token=a%20b\r\n"
      "#EXTINF:3.5\r\n"
      "seg-9.ts   \r\n"
      "#EXT-X-ENDLIST\r\n");
  ASSERT_EQ(media.segments.size(), 3u);
  EXPECT_EQ(media.segments[0].uri, "seg-7.ts");
  EXPECT_DOUBLE_EQ(media.segments[0].duration, 9.009);
  EXPECT_EQ(media.segments[1].uri, "http://other.example/seg-8.ts?token=a%20b");
  EXPECT_DOUBLE_EQ(media.segments[1].duration, 10);
  EXPECT_EQ(media.segments[2].uri, "seg-9.ts");
  EXPECT_DOUBLE_EQ(media.segments[2].duration, 3.5);
  // A segment's sequence number is the media sequence plus its index, so segment 2 is 7 + 2 = 9.
  EXPECT_EQ(media.SequenceNumber(0), 7u);
  EXPECT_EQ(media.SequenceNumber(2), 9u);
  for (const MediaSegment& segment : media.segments) {
    EXPECT_EQ(segment.keyIndex, -1);
    EXPECT_EQ(segment.initIndex, -1);
    EXPECT_EQ(segment.range, std::nullopt);
    EXPECT_EQ(segment.discontinuityCount, 0u);
  }
}

TEST(HlsPlaylistTest, ByteRangesCarryTheOffsetOverFromTheSameAddress) {
  // ByteRange holds the length, then the offset. A range without an offset starts where the
  // previous range on the same address ended: 500+1000 = 1500, then 1500+2000 = 3500. A BYTERANGE
  // written before EXTINF still applies to the next address. A segment without the tag gets no
  // range.
  const MediaPlaylist media = ParseMedia(
      "#EXTM3U\n"
      "#EXTINF:1,\n#EXT-X-BYTERANGE:1000@500\nall.ts\n"
      "#EXTINF:1,\n#EXT-X-BYTERANGE:2000\nall.ts\n"
      "#EXT-X-BYTERANGE:300\n#EXTINF:1,\nall.ts\n"
      "#EXTINF:1,\n#EXT-X-BYTERANGE:10@0\nother.ts\n"
      "#EXTINF:1,\nwhole.ts\n"
      "#EXT-X-ENDLIST\n");
  ASSERT_EQ(media.segments.size(), 5u);
  EXPECT_EQ(media.segments[0].range, (ByteRange{1000, 500}));
  EXPECT_EQ(media.segments[1].range, (ByteRange{2000, 1500}));
  EXPECT_EQ(media.segments[2].range, (ByteRange{300, 3500}));
  EXPECT_EQ(media.segments[3].range, (ByteRange{10, 0}));
  EXPECT_EQ(media.segments[4].range, std::nullopt);
}

TEST(HlsPlaylistTest, KeysApplyToTheSegmentsAfterThemAndAreShared) {
  // A repeated key tag identical to the key in force adds no new entry, so k2 stays index 1.
  // METHOD=NONE puts the following segments back to -1. The hexadecimal IV becomes 16 bytes, and a
  // key without an IV stores none.
  const MediaPlaylist media = ParseMedia(
      "#EXTM3U\n"
      "#EXT-X-MEDIA-SEQUENCE:3\n"
      "#EXTINF:1,\nclear.ts\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"k1.bin\",IV=0x000102030405060708090a0b0c0d0e0f\n"
      "#EXTINF:1,\na.ts\n#EXTINF:1,\nb.ts\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"k2.bin\",KEYFORMAT=\"identity\"\n"
      "#EXTINF:1,\nc.ts\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"k2.bin\",KEYFORMAT=\"identity\"\n"
      "#EXTINF:1,\nd.ts\n"
      "#EXT-X-KEY:METHOD=NONE\n"
      "#EXTINF:1,\ne.ts\n"
      "#EXT-X-ENDLIST\n");
  ASSERT_EQ(media.keys.size(), 2u);
  EXPECT_EQ(media.keys[0].uri, "k1.bin");
  const AesIv iv = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(media.keys[0].iv, iv);
  EXPECT_EQ(media.keys[1].uri, "k2.bin");
  EXPECT_EQ(media.keys[1].iv, std::nullopt);
  // The key index expected for each segment in turn: clear.ts, a.ts, b.ts, c.ts, d.ts and e.ts.
  const int32_t expected[] = {-1, 0, 0, 1, 1, -1};
  ASSERT_EQ(media.segments.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(media.segments[i].uri);
    EXPECT_EQ(media.segments[i].keyIndex, expected[i]);
  }
}

TEST(HlsPlaylistTest, InitSectionsAndDiscontinuities) {
  // Each MAP records the key in force at its own line: -1 for the first and 0 for the second,
  // which comes after the KEY. Discontinuity counts add up: 0, 0, 1, 2.
  const MediaPlaylist media = ParseMedia(
      "#EXTM3U\n"
      "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n"
      "#EXTINF:2,\nseg1.m4s\n#EXTINF:2,\nseg2.m4s\n"
      "#EXT-X-DISCONTINUITY\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",IV=0x1\n"
      "#EXT-X-MAP:URI=\"other-init.mp4\"\n"
      "#EXTINF:2,\nseg3.m4s\n"
      "#EXT-X-DISCONTINUITY\n#EXTINF:2,\nseg4.m4s\n"
      "#EXT-X-ENDLIST\n");
  ASSERT_EQ(media.initSections.size(), 2u);
  EXPECT_EQ(media.initSections[0].uri, "init.mp4");
  EXPECT_EQ(media.initSections[0].range, (ByteRange{720, 0}));
  EXPECT_EQ(media.initSections[0].keyIndex, -1);
  EXPECT_EQ(media.initSections[1].uri, "other-init.mp4");
  EXPECT_EQ(media.initSections[1].range, std::nullopt);
  EXPECT_EQ(media.initSections[1].keyIndex, 0);
  ASSERT_EQ(media.segments.size(), 4u);
  const int32_t inits[] = {0, 0, 1, 1};
  const uint32_t discontinuities[] = {0, 0, 1, 2};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(media.segments[i].uri);
    EXPECT_EQ(media.segments[i].initIndex, inits[i]);
    EXPECT_EQ(media.segments[i].discontinuityCount, discontinuities[i]);
  }
}

TEST(HlsPlaylistTest, RefusalsSayWhy) {
  struct Case {
    const char* name;
    std::string text;
    const char* reason;  // a part of the reason
  };
  // These pieces build each refusal. Each reason is checked as a substring, so a case names only
  // the part it is about, and line numbers count from 1 at the header.
  const std::string segment = "#EXTINF:1,\na.ts\n";
  const std::string end = "#EXT-X-ENDLIST\n";
  const Case cases[] = {
      {"no header", "#EXTINF:1,\na.ts\n" + end, "not an HLS playlist"},
      {"header not first", "\n#EXTM3U\n" + segment + end, "not an HLS playlist"},
      {"empty", "", "not an HLS playlist"},
      {"live", "#EXTM3U\n" + segment, "live stream"},
      {"sample-aes", "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n" + segment + end,
       "line 2: encryption method SAMPLE-AES is not supported"},
      {"other method", "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"k\"\n" + segment + end,
       "SAMPLE-AES-CTR"},
      {"key format",
       "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"com.x.fp\"\n" + segment + end,
       "key format com.x.fp"},
      {"key without uri", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128\n" + segment + end,
       "line 2: EXT-X-KEY METHOD=AES-128 without a quoted URI"},
      {"key without method", "#EXTM3U\n#EXT-X-KEY:URI=\"k\"\n" + segment + end, "without METHOD"},
      {"bad iv", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=12\n" + segment + end, "IV"},
      {"bad extinf", "#EXTM3U\n#EXTINF:abc,\na.ts\n" + end, "line 2: EXTINF without a duration"},
      {"address without extinf", "#EXTM3U\na.ts\n" + end, "line 2: an address line without"},
      {"extinf at the end", "#EXTM3U\n" + segment + "#EXTINF:1,\n" + end,
       "line 4: EXTINF without an address line"},
      {"bad byterange", "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:x@1\na.ts\n" + end, "n[@o]"},
      {"byterange without offset first", "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:100\na.ts\n" + end,
       "line 4: EXT-X-BYTERANGE without an offset"},
      {"byterange without offset, other address",
       "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:100@0\na.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:100\nb."
       "ts\n" +
           end,
       "line 7: EXT-X-BYTERANGE without an offset"},
      {"map without uri", "#EXTM3U\n#EXT-X-MAP:BYTERANGE=\"1@0\"\n" + segment + end,
       "EXT-X-MAP without a quoted URI"},
      {"encrypted map without iv",
       "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXT-X-MAP:URI=\"i.mp4\"\n" + segment + end,
       "line 3: an encrypted EXT-X-MAP needs an IV"},
      {"late media sequence", "#EXTM3U\n" + segment + "#EXT-X-MEDIA-SEQUENCE:4\n" + end,
       "after the first segment"},
      {"bad media sequence", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:-4\n" + segment + end,
       "EXT-X-MEDIA-SEQUENCE is not a decimal integer"},
      {"variant without bandwidth", "#EXTM3U\n#EXT-X-STREAM-INF:RESOLUTION=1x1\nv.m3u8\n",
       "without a decimal BANDWIDTH"},
      {"variant without address", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n",
       "line 2: EXT-X-STREAM-INF without an address line"},
      {"two variant tags",
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-STREAM-INF:BANDWIDTH=2\n", "line 3"},
      {"bad resolution", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=big\nv.m3u8\n",
       "RESOLUTION"},
      {"mixed", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n" + segment + end,
       "mixes variants and segments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Playlist> parsed = ParsePlaylist(c.text);
    ASSERT_FALSE(parsed.Ok());
    EXPECT_NE(parsed.Reason().find(c.reason), std::string::npos) << parsed.Reason();
  }
}

// A million segments under keys that change every thousand: the keys are shared by index, so
// their count follows the key tags, not the segments.
TEST(HlsPlaylistTest, AMillionSegments) {
  // One million is exactly the number of segments accepted. The second half of the test adds one
  // more.
  constexpr int kSegments = 1000000;
  std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
  // Reserves about 40 bytes a segment, so that building the text does not reallocate again and
  // again.
  text.reserve(static_cast<size_t>(kSegments) * 40);
  for (int i = 0; i < kSegments; ++i) {
    if (i % 1000 == 0) {
      // A key tag with a new address every 1000 segments, so 1000 keys are expected for a million
      // segments.
      text += "#EXT-X-KEY:METHOD=AES-128,URI=\"key" + std::to_string(i / 1000) + ".bin\"\n";
    }
    text += "#EXTINF:2.000,\ns" + std::to_string(i) + ".ts\n";
  }
  text += "#EXT-X-ENDLIST\n";
  const MediaPlaylist media = ParseMedia(text);
  ASSERT_EQ(media.segments.size(), static_cast<size_t>(kSegments));
  EXPECT_EQ(media.keys.size(), static_cast<size_t>(kSegments / 1000));
  EXPECT_EQ(media.segments.back().uri, "s999999.ts");
  EXPECT_EQ(media.segments.back().keyIndex, kSegments / 1000 - 1);

  // One more is past the bound: refused at its line, before the rest is read.
  text.resize(text.size() - std::string("#EXT-X-ENDLIST\n").size());
  // Replaces the closing tag with one more segment, then closes the playlist again.
  text += "#EXTINF:2.000,\nlast.ts\n#EXT-X-ENDLIST\n";
  const Result<Playlist> refused = ParsePlaylist(text);
  ASSERT_FALSE(refused.Ok());
  // The reported line is 2 header lines, plus 2 per segment, plus 1000 key lines, plus 2: 2 +
  // 2000000 + 1000 + 2 = 2001004. That is the address line of the extra segment.
  EXPECT_EQ(refused.Reason(), "line " + std::to_string(2 + 2 * kSegments + kSegments / 1000 + 2) +
                                  ": more than 1000000 segments");
}

TEST(HlsPlaylistTest, SniffingTheFirstBytes) {
  struct Case {
    std::string bytes;
    bool complete;
    BodyKind kind;
  };
  // The flag says whether the bytes are all there. A prefix of "#EXTM3U", possibly after one
  // byte-order mark, stays undecided while more may come, and becomes media once the bytes are
  // complete. The header match is case-sensitive, so lowercase, a leading space or a second
  // byte-order mark all give media.
  const Case cases[] = {
      {"#EXTM3U\n#EXT", false, BodyKind::kPlaylist},
      {"#EXTM3U", true, BodyKind::kPlaylist},
      {"\xEF\xBB\xBF#EXTM3U", false, BodyKind::kPlaylist},
      {"", false, BodyKind::kUndecided},
      {"#EXT", false, BodyKind::kUndecided},
      {"\xEF\xBB", false, BodyKind::kUndecided},
      {"\xEF\xBB\xBF#EX", false, BodyKind::kUndecided},
      {"#EXT", true, BodyKind::kMedia},
      {"", true, BodyKind::kMedia},
      {std::string("\0\0\0\x20"
                   "ftypisom",
                   12),
       false, BodyKind::kMedia},
      {"\x47\x40\x00", false, BodyKind::kMedia},
      {"#extm3u", false, BodyKind::kMedia},
      {" #EXTM3U", false, BodyKind::kMedia},
      {"\xEF\xBB\xBF\xEF\xBB\xBF#EXTM3U", false, BodyKind::kMedia},
  };
  for (const Case& c : cases) {
    // PrintToString shows the bytes escaped, NULs included, so the trace points to the failing
    // case.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(SniffBody(c.bytes, c.complete), c.kind);
  }
}

}  // namespace
}  // namespace ch
