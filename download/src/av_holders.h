// Owners of libavformat's and libavcodec's handles: each released exactly once, by its holder.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <memory>
#include <string>

namespace ch {

struct InputContextRelease {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputContext = std::unique_ptr<AVFormatContext, InputContextRelease>;

// An output context and the file it writes to, when libavformat opened one; a custom I/O
// context stays with its own holder.
struct OutputContextRelease {
  void operator()(AVFormatContext* context) const {
    if (context->pb != nullptr && !(context->flags & AVFMT_FLAG_CUSTOM_IO) &&
        !(context->oformat->flags & AVFMT_NOFILE)) {
      avio_closep(&context->pb);
    }
    avformat_free_context(context);
  }
};
using OutputContext = std::unique_ptr<AVFormatContext, OutputContextRelease>;

// A custom I/O context together with its buffer (which libavformat may have replaced).
struct IoContextRelease {
  void operator()(AVIOContext* context) const {
    av_freep(&context->buffer);
    avio_context_free(&context);
  }
};
using IoContext = std::unique_ptr<AVIOContext, IoContextRelease>;

struct PacketRelease {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketRelease>;

// libav's text for an error code.
inline std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace ch
