// Stream copy into one MP4 file with libavformat, without re-encoding.
//
// The input is a list of parts (see part_files.h), each read as the one stream its files make,
// while they may still be coming. Parts follow one another as separate timelines, as after
// EXT-X-DISCONTINUITY: each part is placed at the running end of the output (the largest packet
// end so far, over all streams), its earliest decoding timestamp there, so timestamps rise across
// the joins and sound and picture keep their offsets within a part. The first part starts at 0.
//
// The output takes the video and audio streams of the first part; a later part's streams are
// matched to them by kind and order (its first video stream to the first video stream, ...), and
// a part whose stream has another codec there is refused. Other streams (data, subtitles) are
// left out. AAC in ADTS framing gets the aac_adtstoasc filter from the MP4 muxer's automatic
// bitstream filters.
//
// The output goes through `output`, a file the caller made under a temporary name and renames.
// The remux stops as soon as the parts say so (a cancel), as kCancelled.
#pragma once

#include "download/result.h"
#include "file_writing.h"
#include "media_input.h"
#include "part_files.h"

namespace ch {

Status RemuxToMp4(PartFiles& parts, MediaSource source, FileWriter& output);

}  // namespace ch
