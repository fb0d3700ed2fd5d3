/*
 * Classifies downloaded bytes by content. ProbeContainer opens the first part with stream
 * information and reports whether it holds audio or video, whether it is MP4 rather than
 * QuickTime, and its usual extension; CheckDemuxes reads a staged segment packet by packet to its
 * end; DescribeNonMedia names what a refused body looks like from its first bytes. Both readers go
 * through OpenMediaInput, so its demuxer whitelist applies.
 */
#include "media_check.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace ch {
namespace {

bool HasAudioOrVideo(const AVFormatContext& input) {
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVMediaType type = input.streams[i]->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
      return true;
    }
  }
  return false;
}

std::string_view WithoutLeadingSpace(std::string_view text) {
  // The cast to unsigned char keeps bytes above 0x7F from reaching isspace as negative values,
  // which it does not accept.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && strncasecmp(text.data(), start.data(), start.size()) == 0;
}

bool IsText(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as text, so UTF-8 passes, and so does DEL; only bytes below 0x20
    // other than tab, LF and CR fail.
    return byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r';
  });
}

}  // namespace

ProbedContainer ProbeContainer(PartFiles& files, MediaSource source) {
  Result<std::unique_ptr<OpenInput>> opened = OpenMediaInput(files, 0, source, true);
  // Unreadable input, or one with neither audio nor video, gives the all-false default with an
  // empty extension.
  if (!opened || !HasAudioOrVideo(*opened.Value()->input)) {
    return {};
  }
  const AVFormatContext& input = *opened.Value()->input;
  ProbedContainer probed;
  probed.readable = true;
  const std::string name = input.iformat->name;
  const AVDictionaryEntry* brand = av_dict_get(input.metadata, "major_brand", nullptr, 0);
  // A format name holding "mp4" counts as MP4 unless the major brand starts with "qt": brand
  // "isom" gives true, "qt  " gives false, and no brand gives true.
  probed.isMp4 = name.find("mp4") != std::string::npos &&
                 (brand == nullptr || std::string(brand->value).rfind("qt", 0) != 0);
  const std::string extensions =
      input.iformat->extensions != nullptr ? input.iformat->extensions : "";
  // Only the first listed extension: "mp4,m4a" gives "mp4"; a list without a comma is taken whole,
  // and no list gives "".
  probed.extension = extensions.substr(0, extensions.find(','));
  return probed;
}

Status CheckDemuxes(PartFiles& files, const std::string& what) {
  Result<std::unique_ptr<OpenInput>> opened =
      OpenMediaInput(files, 0, MediaSource::kSegment, false);
  if (!opened) {
    // A data-loss failure while opening is reworded as the body being no media; other failures,
    // such as a cancel, pass unchanged.
    return opened.Is(FailureCode::kDataLoss)
               ? DataLossError(what + " is no media: " + opened.Reason())
               : opened.Error();
  }
  AVFormatContext& input = *opened.Value()->input;
  Packet packet(av_packet_alloc());
  if (!packet) {
    return LocalIoError("out of memory reading " + what);
  }
  int64_t packets = 0;
  for (;;) {
    const int error = av_read_frame(&input, packet.get());
    if (error == AVERROR_EOF) {
      break;
    }
    if (error < 0) {
      return AvReadFailure(what + " does not demux to its end", error);
    }
    ++packets;
    // Each packet is released before the next read fills it again.
    av_packet_unref(packet.get());
  }
  // A container that opens but yields no packet is refused too.
  if (packets == 0) {
    return DataLossError(what + " holds no media");
  }
  return Done{};
}

std::string DescribeNonMedia(std::string_view firstBytes, uint64_t size) {
  const std::string bytes = " of " + std::to_string(size) + " bytes";
  // The markup and JSON checks look past leading whitespace, while IsText looks at every byte; "
  // <HTML>" in a 117-byte body gives "an HTML page of 117 bytes".
  const std::string_view start = WithoutLeadingSpace(firstBytes);
  if (StartsWithNoCase(start, "<!doctype html") || StartsWithNoCase(start, "<html") ||
      StartsWithNoCase(start, "<head") || StartsWithNoCase(start, "<body")) {
    return "an HTML page" + bytes;
  }
  if (StartsWithNoCase(start, "<?xml")) {
    return "an XML document" + bytes;
  }
  // Only the first character is checked, so "[1" counts as JSON without being parsed.
  if (!start.empty() && (start.front() == '{' || start.front() == '[')) {
    return "JSON" + bytes;
  }
  if (IsText(firstBytes)) {
    return "text" + bytes;
  }
  return std::to_string(size) + " bytes that no demuxer reads";
}

}  // namespace ch
