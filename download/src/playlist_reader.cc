/*
 * Parses HLS playlist text into a media or master playlist. Read drops an optional byte order mark
 * and requires "#EXTM3U" on the first line. It then passes each trimmed line to ReadLine, which
 * sends tags to ReadTag and address lines to ReadAddress. EXTINF, EXT-X-BYTERANGE and
 * EXT-X-STREAM-INF leave pending state that the next address line consumes, while key and map tags
 * set indexes that every later segment copies. MarkMedia and MarkMaster refuse a playlist that
 * mixes both kinds. Finish rejects a dangling tag and refuses a media playlist without
 * EXT-X-ENDLIST, and every error names the line held in lineNumber_.
 */
#include "playlist_reader.h"

#include <string>

namespace ch {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "#EXTM3U";

// The next line of `rest` without its "\n" or "\r\n"; drops it from `rest`.
std::string_view TakeLine(std::string_view& rest) {
  // When no "\n" is left, the whole remainder is the line and rest becomes empty. For "a\r\nb",
  // the line is "a" and rest is "b".
  const size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

std::string_view TrimTrailingSpace(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  return line;
}

Status Ok() {
  return Done{};
}

}  // namespace

Result<Playlist> PlaylistReader::Read(std::string_view text) {
  std::string_view rest = text;
  if (rest.starts_with(kByteOrderMark)) {
    rest.remove_prefix(kByteOrderMark.size());
  }
  lineNumber_ = 1;
  // Only trailing spaces and tabs are trimmed, so "#EXTM3U " passes but " #EXTM3U" is refused.
  if (TrimTrailingSpace(TakeLine(rest)) != kHeader) {
    return RefusedError("not an HLS playlist: the first line is not #EXTM3U");
  }
  while (!rest.empty()) {
    ++lineNumber_;
    Status read = ReadLine(TrimTrailingSpace(TakeLine(rest)));
    if (!read) {
      // Every failure from a line leaves Read as a refusal that keeps the line's own reason.
      return RefusedError(read.Reason());
    }
  }
  return Finish();
}

Status PlaylistReader::ReadLine(std::string_view line) {
  if (line.empty()) {
    return Ok();
  }
  if (line.front() != '#') {
    return ReadAddress(line);
  }
  // Lines starting with "#" but not "#EXT" are comments. "#EXT" tags that ReadTag does not know
  // are ignored as well.
  if (!line.starts_with("#EXT")) {
    return Ok();  // a comment
  }
  const size_t colon = line.find(':');
  // The name leaves out the "#" and the colon, so "#EXTINF:4.0," gives name "EXTINF" and value
  // "4.0,". "#EXT-X-ENDLIST" has no colon, so the name runs to the end and the value is empty.
  const std::string_view name = line.substr(1, colon == std::string_view::npos ? colon : colon - 1);
  const std::string_view value =
      colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  return ReadTag(name, value);
}

Status PlaylistReader::ReadTag(std::string_view name, std::string_view value) {
  if (name == "EXTINF") {
    return ReadDuration(value);
  }
  if (name == "EXT-X-BYTERANGE") {
    return ReadByteRange(value);
  }
  if (name == "EXT-X-KEY") {
    return ReadKey(value);
  }
  if (name == "EXT-X-MAP") {
    return ReadInitSection(value);
  }
  if (name == "EXT-X-MEDIA-SEQUENCE") {
    return ReadMediaSequence(value);
  }
  if (name == "EXT-X-DISCONTINUITY") {
    ++discontinuities_;
    return MarkMedia();
  }
  if (name == "EXT-X-ENDLIST") {
    endList_ = true;
    return MarkMedia();
  }
  if (name == "EXT-X-STREAM-INF") {
    return ReadVariant(value);
  }
  // Unknown tags are skipped and do not mark the playlist as media or master.
  return Ok();
}

Status PlaylistReader::ReadAddress(std::string_view uri) {
  // An address after EXT-X-STREAM-INF is a variant's. Any other address needs a pending EXTINF, or
  // it is malformed.
  if (pendingVariant_) {
    pendingVariant_->uri = std::string(uri);
    master_.variants.push_back(std::move(*pendingVariant_));
    pendingVariant_.reset();
    return Ok();
  }
  if (!pendingDuration_) {
    return Malformed("an address line without EXTINF or EXT-X-STREAM-INF before it");
  }
  return ReadSegmentAddress(uri);
}

Status PlaylistReader::ReadSegmentAddress(std::string_view uri) {
  // The bound is checked before the segment is added, so at most kMostSegments segments are ever
  // kept.
  if (media_.segments.size() >= kMostSegments) {
    return RefusedError("line " + std::to_string(lineNumber_) + ": more than " +
                        std::to_string(kMostSegments) + " segments");
  }
  MediaSegment segment;
  segment.uri = std::string(uri);
  segment.duration = *pendingDuration_;
  // The segment copies the key, init-section index (-1 for none) and discontinuity count in force
  // when its address line is read. A key or map tag therefore applies to every later segment until
  // another one replaces it.
  segment.keyIndex = currentKey_;
  segment.initIndex = currentInit_;
  segment.discontinuityCount = discontinuities_;
  if (pendingRange_) {
    const MediaSegment* previous = media_.segments.empty() ? nullptr : &media_.segments.back();
    // An explicit offset is used as given. Otherwise the range continues right after the previous
    // segment's range on the same address: previous 1000@0, then "#EXT-X-BYTERANGE:500", gives
    // length 500 at offset 1000.
    if (pendingRange_->offset) {
      segment.range = ByteRange{pendingRange_->length, *pendingRange_->offset};
    } else if (previous != nullptr && previous->range && previous->uri == segment.uri) {
      segment.range =
          ByteRange{pendingRange_->length, previous->range->offset + previous->range->length};
    } else {
      return Malformed(
          "EXT-X-BYTERANGE without an offset, and the segment before is no sub-range of the same "
          "address");
    }
  }
  media_.segments.push_back(std::move(segment));
  // Both pending values hold for a single segment, so the next address needs its own EXTINF.
  pendingDuration_.reset();
  pendingRange_.reset();
  return Ok();
}

Status PlaylistReader::ReadDuration(std::string_view value) {
  // Only the text before the first comma is the duration, so "4.004,Intro" gives 4.004 and the
  // title is ignored.
  const std::optional<double> duration = ParseDecimalFloat(value.substr(0, value.find(',')));
  if (!duration) {
    return Malformed("EXTINF without a duration");
  }
  pendingDuration_ = duration;
  // Kept so Finish can name the EXTINF's own line when no address follows it.
  pendingDurationLine_ = lineNumber_;
  return MarkMedia();
}

Status PlaylistReader::ReadByteRange(std::string_view value) {
  pendingRange_ = ParseByteRangeValue(value);
  if (!pendingRange_) {
    return Malformed("EXT-X-BYTERANGE is not n[@o]");
  }
  return MarkMedia();
}

Status PlaylistReader::ReadMediaSequence(std::string_view value) {
  const std::optional<uint64_t> sequence = ParseDecimalInteger(value);
  if (!sequence) {
    return Malformed("EXT-X-MEDIA-SEQUENCE is not a decimal integer");
  }
  // EXT-X-MEDIA-SEQUENCE is refused once a segment has been read.
  if (!media_.segments.empty()) {
    return Malformed("EXT-X-MEDIA-SEQUENCE after the first segment");
  }
  media_.mediaSequence = *sequence;
  return MarkMedia();
}

Status PlaylistReader::ReadKey(std::string_view value) {
  const std::optional<AttributeList> attributes = AttributeList::Parse(value);
  if (!attributes) {
    return Malformed("EXT-X-KEY has a malformed attribute list");
  }
  const std::optional<std::string_view> method = attributes->Token("METHOD");
  if (!method) {
    return Malformed("EXT-X-KEY without METHOD");
  }
  // METHOD=NONE sets the index to -1, so segments after it carry no key.
  if (*method == "NONE") {
    currentKey_ = -1;
    return MarkMedia();
  }
  if (*method != "AES-128") {
    return RefusedError("line " + std::to_string(lineNumber_) + ": encryption method " +
                        std::string(*method) + " is not supported (only AES-128 and NONE are)");
  }
  return ReadAes128Key(*attributes);
}

Status PlaylistReader::ReadAes128Key(const AttributeList& attributes) {
  const std::optional<std::string_view> format = attributes.QuotedString("KEYFORMAT");
  // When KEYFORMAT is present, it must be the quoted string identity. An unquoted value is
  // reported as "(unquoted)".
  if (attributes.Find("KEYFORMAT") != nullptr && format != "identity") {
    return RefusedError("line " + std::to_string(lineNumber_) + ": key format " +
                        std::string(format.value_or("(unquoted)")) +
                        " is not supported (only identity is)");
  }
  SegmentKey key;
  const std::optional<std::string_view> uri = attributes.QuotedString("URI");
  if (!uri || uri->empty()) {
    return Malformed("EXT-X-KEY METHOD=AES-128 without a quoted URI");
  }
  key.uri = std::string(*uri);
  // The IV is optional. When it is present it must parse as hex, and when it is absent key.iv
  // stays empty.
  if (attributes.Find("IV") != nullptr) {
    const std::optional<std::string_view> iv = attributes.Token("IV");
    key.iv = iv ? ParseHexIv(*iv) : std::nullopt;
    if (!key.iv) {
      return Malformed("EXT-X-KEY IV is not a hexadecimal number of at most 128 bits");
    }
  }
  // Only the last key is compared, so keys A, B, A give three entries, while A followed by A again
  // reuses one.
  if (media_.keys.empty() || !(media_.keys.back() == key)) {
    media_.keys.push_back(std::move(key));
  }
  currentKey_ = static_cast<int32_t>(media_.keys.size() - 1);
  return MarkMedia();
}

Status PlaylistReader::ReadInitSection(std::string_view value) {
  const std::optional<AttributeList> attributes = AttributeList::Parse(value);
  const std::optional<std::string_view> uri =
      attributes ? attributes->QuotedString("URI") : std::nullopt;
  if (!uri || uri->empty()) {
    return Malformed("EXT-X-MAP without a quoted URI");
  }
  // The init section records the key in force at its EXT-X-MAP line.
  InitSection init{std::string(*uri), std::nullopt, currentKey_};
  // attributes is present here, since uri could only come from it.
  if (attributes->Find("BYTERANGE") != nullptr) {
    const std::optional<std::string_view> text = attributes->QuotedString("BYTERANGE");
    const std::optional<ByteRangeValue> parsed = text ? ParseByteRangeValue(*text) : std::nullopt;
    if (!parsed) {
      return Malformed("EXT-X-MAP BYTERANGE is not a quoted n[@o]");
    }
    // A MAP byte range without an offset starts at 0. It never continues from an earlier range, as
    // a segment's does.
    init.range = ByteRange{parsed->length, parsed->offset.value_or(0)};
  }
  // An encrypted init section needs an explicit IV in its key.
  if (currentKey_ >= 0 && !media_.keys[currentKey_].iv) {
    return Malformed("an encrypted EXT-X-MAP needs an IV in its EXT-X-KEY");
  }
  if (media_.initSections.empty() || !(media_.initSections.back() == init)) {
    media_.initSections.push_back(std::move(init));
  }
  currentInit_ = static_cast<int32_t>(media_.initSections.size() - 1);
  return MarkMedia();
}

Status PlaylistReader::ReadVariant(std::string_view value) {
  if (pendingVariant_) {
    return Malformed("EXT-X-STREAM-INF follows another one without an address line between");
  }
  const std::optional<AttributeList> attributes = AttributeList::Parse(value);
  const std::optional<std::string_view> bandwidthText =
      attributes ? attributes->Token("BANDWIDTH") : std::nullopt;
  const std::optional<uint64_t> bandwidth =
      bandwidthText ? ParseDecimalInteger(*bandwidthText) : std::nullopt;
  if (!bandwidth) {
    return Malformed("EXT-X-STREAM-INF without a decimal BANDWIDTH");
  }
  Variant variant;
  variant.bandwidth = *bandwidth;
  // RESOLUTION is optional, but when it is given it must parse as WxH.
  if (attributes->Find("RESOLUTION") != nullptr) {
    const std::optional<std::string_view> text = attributes->Token("RESOLUTION");
    const std::optional<Resolution> resolution = text ? ParseResolution(*text) : std::nullopt;
    if (!resolution) {
      return Malformed("EXT-X-STREAM-INF RESOLUTION is not WxH");
    }
    variant.width = resolution->width;
    variant.height = resolution->height;
  }
  pendingVariant_ = std::move(variant);
  pendingVariantLine_ = lineNumber_;
  return MarkMaster();
}

Result<Playlist> PlaylistReader::Finish() {
  // lineNumber_ is moved back to the dangling tag's line so the error points at it.
  if (pendingDuration_) {
    lineNumber_ = pendingDurationLine_;
    return Malformed("EXTINF without an address line after it");
  }
  if (pendingVariant_) {
    lineNumber_ = pendingVariantLine_;
    return Malformed("EXT-X-STREAM-INF without an address line after it");
  }
  // A master playlist is returned without any EXT-X-ENDLIST check.
  if (isMaster_) {
    return Playlist(std::move(master_));
  }
  // A playlist with no tags after its header is also refused here, since endList_ stays false.
  if (!endList_) {
    return RefusedError(
        "a live stream (the playlist has no EXT-X-ENDLIST): it has no end to download");
  }
  return Playlist(std::move(media_));
}

Failure PlaylistReader::Malformed(std::string_view what) const {
  return RefusedError("line " + std::to_string(lineNumber_) + ": " + std::string(what));
}

// The kind is recorded before the check, so whichever kind shows up second triggers the error.
Status PlaylistReader::MarkMedia() {
  isMedia_ = true;
  return isMaster_ ? Malformed("a playlist that mixes variants and segments") : Ok();
}

Status PlaylistReader::MarkMaster() {
  isMaster_ = true;
  return isMedia_ ? Malformed("a playlist that mixes variants and segments") : Ok();
}

}  // namespace ch
