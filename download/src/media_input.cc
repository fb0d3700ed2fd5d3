/*
 * Opens one part of the downloaded files as a libavformat input over a custom I/O context,
 * allowing only the demuxers for its source and the file protocol, and turns libav read errors
 * into the download's failures. OpenInput keeps files, I/O context and format context together so
 * they live and go as one.
 */
#include "media_input.h"

#include "libav_log.h"

namespace ch {
namespace {

const char* DemuxerWhitelist(MediaSource source) {
  return source == MediaSource::kSegment ? "mpegts,mov,aac,mp3" : "mpegts,mov,aac,mp3,flv,matroska";
}

}  // namespace

Failure AvReadFailure(const std::string& what, int error) {
  // AVERROR_EXIT is taken as a stopped reading and reported as a cancel; every other code becomes
  // data loss.
  if (error == AVERROR_EXIT) {
    return CancelledError();
  }
  return DataLossError(what + ": " + AvErrorText(error));
}

Result<std::unique_ptr<OpenInput>> OpenMediaInput(PartFiles& files, size_t part, MediaSource source,
                                                  bool streamInfo) {
  InstallLibavLog();
  auto opened =
      std::make_unique<OpenInput>(OpenInput{ConcatenatedFiles(files, part), nullptr, nullptr});
  opened->io = opened->files.MakeIoContext();
  AVFormatContext* context = avformat_alloc_context();
  if (!opened->io || context == nullptr) {
    // avformat_free_context accepts null, so this one call covers either allocation failing.
    avformat_free_context(context);
    return LocalIoError("out of memory opening the media");
  }
  context->pb = opened->io.get();
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (!streamInfo) {
    context->flags |= AVFMT_FLAG_NOPARSE;  // a check needs the packets, not frames cut out of them
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", DemuxerWhitelist(source), 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // On failure avformat_open_input frees the context itself.
  const int error = avformat_open_input(&context, nullptr, nullptr, &options);
  av_dict_free(&options);
  if (error < 0) {
    return AvReadFailure("the downloaded media is not readable", error);
  }
  opened->input.reset(context);
  if (streamInfo) {
    // From here a failure leaves the context owned by `opened`, which frees it when the result
    // goes.
    if (const int failed = avformat_find_stream_info(context, nullptr); failed < 0) {
      return AvReadFailure("the downloaded media's streams are not readable", failed);
    }
  }
  return opened;
}

}  // namespace ch
