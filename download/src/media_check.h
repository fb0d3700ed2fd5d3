// What downloaded bytes are, by their content: a container libavformat reads, a staged segment
// that demuxes to its end, or something else (an error page, say), described for the message
// that refuses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "download/result.h"
#include "media_input.h"
#include "part_files.h"

namespace ch {

struct ProbedContainer {
  bool readable = false;  // libavformat recognised the container and found audio or video
  bool isMp4 = false;     // an MP4 (ISO base media, not a QuickTime movie)
  std::string extension;  // the container's usual file extension; empty when unknown
};

// What the container of the first part of `files` is, by its content.
ProbedContainer ProbeContainer(PartFiles& files, MediaSource source);

// Reads the first part of `files` to its end as the container it is: it must give at least one
// packet and no error. `what` names it in the failure (data loss).
Status CheckDemuxes(PartFiles& files, const std::string& what);

// What a body that is no media looks like, from its first bytes: "an HTML page of 117 bytes",
// "JSON of 36 bytes", "text of 12 bytes", or "3000 bytes that no demuxer reads".
std::string DescribeNonMedia(std::string_view firstBytes, uint64_t size);

}  // namespace ch
