/*
 * Joins the parts of a download into one MP4 by copying packets, without decoding. RemuxToMp4
 * opens each part with stream information; the first part's audio and video streams set up the
 * Mp4Writer's output, written through MediaOutputFile, and each part's packets then go in shifted
 * so the part starts where earlier ones ended. Timestamps are rescaled to the output's time bases,
 * and packets whose decode time does not advance are left out. Finish writes the trailer and
 * flushes.
 */
#include "mp4_remux.h"

#include <algorithm>
#include <deque>

#include "av_holders.h"
#include "media_output.h"

namespace ch {
namespace {

Failure AvWriteFailure(const std::filesystem::path& path, int error) {
  return LocalIoError("cannot write " + path.string() + ": " + AvErrorText(error));
}

bool IsAudioOrVideo(const AVStream* stream) {
  const AVMediaType type = stream->codecpar->codec_type;
  return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

// Writes the parts' packets into one output, each part placed at the running end.
class Mp4Writer {
 public:
  explicit Mp4Writer(FileWriter& output) : file_(output), path_(output.Path()) {}
  Status Open(const AVFormatContext& firstInput);
  Status AddPart(AVFormatContext& input);
  Status Finish();

 private:
  Result<std::vector<int>> MapStreams(const AVFormatContext& input) const;
  Status WritePacket(AVPacket& packet, const AVStream& from, int outIndex, int64_t offsetUs);

  MediaOutputFile file_;
  IoContext io_;
  OutputContext output_;
  std::filesystem::path path_;
  // The latest packet end written so far across all streams, in microseconds; the next part's
  // offset builds on it.
  int64_t runningEndUs_ = 0;
  // Per output stream, the last decode time written in that stream's time base; INT64_MIN until
  // its first packet.
  std::vector<int64_t> lastDts_;
};

Status Mp4Writer::Open(const AVFormatContext& firstInput) {
  AVFormatContext* context = nullptr;
  if (const int error = avformat_alloc_output_context2(&context, nullptr, "mp4", nullptr);
      error < 0) {
    return LocalIoError("cannot make an MP4 writer: " + AvErrorText(error));
  }
  output_.reset(context);
  io_ = file_.MakeIoContext();
  if (!io_) {
    return LocalIoError("out of memory setting up the MP4 writer");
  }
  context->pb = io_.get();
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Only the first part's audio and video become output streams, in their order there; later parts
  // must fit into this set.
  for (unsigned i = 0; i < firstInput.nb_streams; ++i) {
    const AVStream* in = firstInput.streams[i];
    if (!IsAudioOrVideo(in)) {
      continue;
    }
    AVStream* out = avformat_new_stream(context, nullptr);
    if (out == nullptr || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
      return LocalIoError("out of memory setting up the MP4 streams");
    }
    // The tag is cleared so the MP4 muxer picks its own for the codec instead of keeping the input
    // container's.
    out->codecpar->codec_tag = 0;
    // Only a starting point: avformat_write_header may change it, which is why WritePacket
    // rescales to the output stream's own time base.
    out->time_base = in->time_base;
  }
  if (context->nb_streams == 0) {
    return DataLossError("the downloaded media holds neither video nor audio");
  }
  lastDts_.assign(context->nb_streams, INT64_MIN);
  if (const int error = avformat_write_header(context, nullptr); error < 0) {
    // An error recorded on the I/O context means the file write failed; otherwise the muxer
    // refused the streams themselves.
    return io_->error < 0
               ? AvWriteFailure(path_, io_->error)
               : RefusedError("the streams cannot go into an MP4 file: " + AvErrorText(error));
  }
  return Done{};
}

// Maps each input stream to the next output stream of its kind, in order; outputs [video, audio]
// and an input [audio, video] give [1, 0], and streams of other kinds stay -1.
Result<std::vector<int>> Mp4Writer::MapStreams(const AVFormatContext& input) const {
  std::vector<int> map(input.nb_streams, -1);
  for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
    unsigned next = 0;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
      if (input.streams[i]->codecpar->codec_type != type) {
        continue;
      }
      while (next < output_->nb_streams && output_->streams[next]->codecpar->codec_type != type) {
        ++next;
      }
      if (next == output_->nb_streams) {
        break;  // more streams of this kind than the first part had: left out
      }
      // The same kind with a different codec id refuses the whole remux rather than mixing codecs
      // in one output stream.
      if (output_->streams[next]->codecpar->codec_id != input.streams[i]->codecpar->codec_id) {
        return RefusedError(std::string("the ") + av_get_media_type_string(type) +
                            " changes codec between parts of the video");
      }
      map[i] = static_cast<int>(next++);
    }
  }
  return map;
}

Status Mp4Writer::AddPart(AVFormatContext& input) {
  Result<std::vector<int>> map = MapStreams(input);
  if (!map) {
    return map.Error();
  }
  // Packets are read ahead until every mapped stream has shown its first timestamp, so that the
  // part's earliest one is known before anything is written.
  std::deque<Packet> ahead;
  std::vector<bool> seen(input.nb_streams, false);
  int64_t startUs = INT64_MAX;
  const auto mappedUnseen = [&] {
    for (unsigned i = 0; i < input.nb_streams; ++i) {
      if (map.Value()[i] >= 0 && !seen[i]) {
        return true;
      }
    }
    return false;
  };
  bool ended = false;
  // The look-ahead ends at the end of input, once every mapped stream has shown a timestamp, or at
  // 2000 packets, so a stream that never shows one cannot pull the whole part into memory.
  while (!ended && mappedUnseen() && ahead.size() < 2000) {
    Packet packet(av_packet_alloc());
    if (!packet) {
      return LocalIoError("out of memory reading the media");
    }
    const int error = av_read_frame(&input, packet.get());
    if (error == AVERROR_EOF) {
      ended = true;
      break;
    }
    if (error < 0) {
      return AvReadFailure("the downloaded media cannot be read to its end", error);
    }
    const int index = packet->stream_index;
    // A packet's place is its decode time, or its presentation time when it has none.
    const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (map.Value()[index] >= 0 && dts != AV_NOPTS_VALUE) {
      seen[index] = true;
      startUs =
          std::min(startUs, av_rescale_q(dts, input.streams[index]->time_base, AV_TIME_BASE_Q));
    }
    ahead.push_back(std::move(packet));
  }
  // The shift that moves the part's start to the running end: an end of 10 000 000 us and a start
  // of 1 400 000 us give 8 600 000; a part without any timestamp in the look-ahead is treated as
  // starting at zero.
  const int64_t offsetUs = startUs == INT64_MAX ? runningEndUs_ : runningEndUs_ - startUs;
  const auto write = [&](AVPacket& packet) -> Status {
    const int outIndex = map.Value()[packet.stream_index];
    // Packets of unmapped streams are skipped without error.
    if (outIndex < 0) {
      return Done{};
    }
    return WritePacket(packet, *input.streams[packet.stream_index], outIndex, offsetUs);
  };
  for (Packet& packet : ahead) {
    if (Status written = write(*packet); !written) {
      return written;
    }
  }
  // One packet reused for the rest of the part, unreferenced after each write.
  Packet packet(av_packet_alloc());
  // Skipped entirely when the look-ahead already reached the end.
  while (!ended) {
    const int error = av_read_frame(&input, packet.get());
    if (error == AVERROR_EOF) {
      break;
    }
    if (error < 0) {
      return AvReadFailure("the downloaded media cannot be read to its end", error);
    }
    Status written = write(*packet);
    av_packet_unref(packet.get());
    if (!written) {
      return written;
    }
  }
  return Done{};
}

Status Mp4Writer::WritePacket(AVPacket& packet, const AVStream& from, int outIndex,
                              int64_t offsetUs) {
  const AVStream& to = *output_->streams[outIndex];
  // Example: with offset 8 600 000 us and an output base of 1/1000, offset is 8 600; a dts of 90
  // 000 in 1/90000 rescales to 1 000 and becomes 9 600.
  const int64_t offset = av_rescale_q(offsetUs, AV_TIME_BASE_Q, to.time_base);
  const auto move = [&](int64_t ts) {
    return ts == AV_NOPTS_VALUE
               ? ts
               : av_rescale_q_rnd(
                     ts, from.time_base, to.time_base,
                     static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX)) +
                     offset;
  };
  packet.pts = move(packet.pts);
  packet.dts = move(packet.dts);
  // With no decode time the presentation time stands in, as in AddPart.
  if (packet.dts == AV_NOPTS_VALUE) {
    packet.dts = packet.pts;
  }
  packet.duration = av_rescale_q(packet.duration, from.time_base, to.time_base);
  packet.stream_index = outIndex;
  // The byte position in the input means nothing in the output, so it is cleared.
  packet.pos = -1;
  // Decode times must strictly increase per output stream, so the muxer never receives a repeated
  // or earlier one.
  if (packet.dts == AV_NOPTS_VALUE || packet.dts <= lastDts_[outIndex]) {
    return Done{};  // a packet without a place on the timeline, or out of order: left out
  }
  lastDts_[outIndex] = packet.dts;
  // The end is the later of decode and presentation time plus duration; pts 9 600 with duration 40
  // in 1/1000 gives 9 640 000 us.
  const int64_t end = std::max(packet.dts, packet.pts == AV_NOPTS_VALUE ? packet.dts : packet.pts) +
                      packet.duration;
  runningEndUs_ = std::max(runningEndUs_, av_rescale_q(end, to.time_base, AV_TIME_BASE_Q));
  if (const int error = av_interleaved_write_frame(output_.get(), &packet); error < 0) {
    return AvWriteFailure(path_, error);
  }
  return Done{};
}

Status Mp4Writer::Finish() {
  if (const int error = av_write_trailer(output_.get()); error < 0) {
    return AvWriteFailure(path_, error);
  }
  // The context's error is checked after the flush so that a failed write of the last buffered
  // bytes is reported too.
  avio_flush(io_.get());
  if (io_->error < 0) {
    return AvWriteFailure(path_, io_->error);
  }
  return Done{};
}

}  // namespace

Status RemuxToMp4(PartFiles& parts, MediaSource source, FileWriter& output) {
  // An empty part list is refused before anything is written.
  if (parts.PartCount() == 0) {
    return RefusedError("nothing to put into " + output.Path().string());
  }
  Mp4Writer writer(output);
  for (size_t i = 0; i < parts.PartCount(); ++i) {
    Result<std::unique_ptr<OpenInput>> part = OpenMediaInput(parts, i, source, true);
    if (!part) {
      return part.Error();
    }
    // The first part both sets up the writer and is added like every other part.
    if (i == 0) {
      if (Status opened = writer.Open(*part.Value()->input); !opened) {
        return opened;
      }
    }
    if (Status added = writer.AddPart(*part.Value()->input); !added) {
      return added;
    }
  }
  return writer.Finish();
}

}  // namespace ch
