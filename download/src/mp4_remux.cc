#include "mp4_remux.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "av_holders.h"
#include "concatenated_input.h"

namespace ch {
namespace {

void QuietenLibav() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

Failure AvFailure(const std::string& what, int error) {
  return Failure{what + ": " + AvErrorText(error)};
}

struct OpenPart {
  ConcatenatedFiles files;
  IoContext io;
  InputContext input;
};

Result<std::unique_ptr<OpenPart>> OpenMediaPart(PartFiles& files, size_t part) {
  auto opened =
      std::make_unique<OpenPart>(OpenPart{ConcatenatedFiles(files, part), nullptr, nullptr});
  opened->io = opened->files.MakeIoContext();
  AVFormatContext* context = avformat_alloc_context();
  if (!opened->io || context == nullptr) {
    avformat_free_context(context);
    return Failure{"out of memory opening the media"};
  }
  context->pb = opened->io.get();
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure avformat_open_input frees the context itself.
  if (const int error = avformat_open_input(&context, nullptr, nullptr, nullptr); error < 0) {
    return AvFailure("the downloaded media is not readable", error);
  }
  opened->input.reset(context);
  if (const int error = avformat_find_stream_info(context, nullptr); error < 0) {
    return AvFailure("the downloaded media's streams are not readable", error);
  }
  return opened;
}

bool IsAudioOrVideo(const AVStream* stream) {
  const AVMediaType type = stream->codecpar->codec_type;
  return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

// Writes the parts' packets into one output, each part placed at the running end.
class Mp4Writer {
 public:
  Status Open(const std::filesystem::path& output, const AVFormatContext& firstInput);
  Status AddPart(AVFormatContext& input);
  Status Finish();

 private:
  Result<std::vector<int>> MapStreams(const AVFormatContext& input) const;
  Status WritePacket(AVPacket& packet, const AVStream& from, int outIndex, int64_t offsetUs);

  OutputContext output_;
  std::filesystem::path path_;
  int64_t runningEndUs_ = 0;
  std::vector<int64_t> lastDts_;
};

Status Mp4Writer::Open(const std::filesystem::path& output, const AVFormatContext& firstInput) {
  path_ = output;
  AVFormatContext* context = nullptr;
  if (const int error = avformat_alloc_output_context2(&context, nullptr, "mp4", output.c_str());
      error < 0) {
    return AvFailure("cannot make an MP4 writer", error);
  }
  output_.reset(context);
  for (unsigned i = 0; i < firstInput.nb_streams; ++i) {
    const AVStream* in = firstInput.streams[i];
    if (!IsAudioOrVideo(in)) {
      continue;
    }
    AVStream* out = avformat_new_stream(context, nullptr);
    if (out == nullptr || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
      return Failure{"out of memory setting up the MP4 streams"};
    }
    out->codecpar->codec_tag = 0;
    out->time_base = in->time_base;
  }
  if (context->nb_streams == 0) {
    return Failure{"the downloaded media holds neither video nor audio"};
  }
  lastDts_.assign(context->nb_streams, INT64_MIN);
  if (const int error = avio_open(&context->pb, output.c_str(), AVIO_FLAG_WRITE); error < 0) {
    return AvFailure("cannot write " + output.string(), error);
  }
  if (const int error = avformat_write_header(context, nullptr); error < 0) {
    return AvFailure("the streams cannot go into an MP4 file", error);
  }
  return Done{};
}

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
      if (output_->streams[next]->codecpar->codec_id != input.streams[i]->codecpar->codec_id) {
        return Failure{std::string("the ") + av_get_media_type_string(type) +
                       " changes codec between parts of the video"};
      }
      map[i] = static_cast<int>(next++);
    }
  }
  return map;
}

Status Mp4Writer::AddPart(AVFormatContext& input) {
  Result<std::vector<int>> map = MapStreams(input);
  if (!map) {
    return Failure{map.Reason()};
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
  while (!ended && mappedUnseen() && ahead.size() < 2000) {
    Packet packet(av_packet_alloc());
    if (!packet) {
      return Failure{"out of memory reading the media"};
    }
    const int error = av_read_frame(&input, packet.get());
    if (error == AVERROR_EOF) {
      ended = true;
      break;
    }
    if (error < 0) {
      return AvFailure("the downloaded media cannot be read to its end", error);
    }
    const int index = packet->stream_index;
    const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (map.Value()[index] >= 0 && dts != AV_NOPTS_VALUE) {
      seen[index] = true;
      startUs =
          std::min(startUs, av_rescale_q(dts, input.streams[index]->time_base, AV_TIME_BASE_Q));
    }
    ahead.push_back(std::move(packet));
  }
  const int64_t offsetUs = startUs == INT64_MAX ? runningEndUs_ : runningEndUs_ - startUs;
  const auto write = [&](AVPacket& packet) -> Status {
    const int outIndex = map.Value()[packet.stream_index];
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
  Packet packet(av_packet_alloc());
  while (!ended) {
    const int error = av_read_frame(&input, packet.get());
    if (error == AVERROR_EOF) {
      break;
    }
    if (error < 0) {
      return AvFailure("the downloaded media cannot be read to its end", error);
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
  if (packet.dts == AV_NOPTS_VALUE) {
    packet.dts = packet.pts;
  }
  packet.duration = av_rescale_q(packet.duration, from.time_base, to.time_base);
  packet.stream_index = outIndex;
  packet.pos = -1;
  if (packet.dts == AV_NOPTS_VALUE || packet.dts <= lastDts_[outIndex]) {
    return Done{};  // a packet without a place on the timeline, or out of order: left out
  }
  lastDts_[outIndex] = packet.dts;
  const int64_t end = std::max(packet.dts, packet.pts == AV_NOPTS_VALUE ? packet.dts : packet.pts) +
                      packet.duration;
  runningEndUs_ = std::max(runningEndUs_, av_rescale_q(end, to.time_base, AV_TIME_BASE_Q));
  if (const int error = av_interleaved_write_frame(output_.get(), &packet); error < 0) {
    return AvFailure("cannot write " + path_.string(), error);
  }
  return Done{};
}

Status Mp4Writer::Finish() {
  if (const int error = av_write_trailer(output_.get()); error < 0) {
    return AvFailure("cannot write " + path_.string(), error);
  }
  if (const int error = avio_closep(&output_->pb); error < 0) {
    return AvFailure("cannot write " + path_.string(), error);
  }
  return Done{};
}

}  // namespace

Status RemuxToMp4(PartFiles& parts, const std::filesystem::path& output) {
  QuietenLibav();
  if (parts.PartCount() == 0) {
    return Failure{"nothing to put into " + output.string()};
  }
  Mp4Writer writer;
  for (size_t i = 0; i < parts.PartCount(); ++i) {
    Result<std::unique_ptr<OpenPart>> part = OpenMediaPart(parts, i);
    if (!part) {
      return Failure{part.Reason()};
    }
    if (i == 0) {
      if (Status opened = writer.Open(output, *part.Value()->input); !opened) {
        return opened;
      }
    }
    if (Status added = writer.AddPart(*part.Value()->input); !added) {
      return added;
    }
  }
  return writer.Finish();
}

Status RemuxToMp4(const std::vector<MediaPart>& parts, const std::filesystem::path& output) {
  FilesOnDisk files(parts);
  return RemuxToMp4(files, output);
}

ProbedContainer ProbeContainer(const std::filesystem::path& file) {
  QuietenLibav();
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0) {
    return {};
  }
  InputContext input(context);
  ProbedContainer probed;
  probed.readable = true;
  const std::string name = input->iformat->name;
  const AVDictionaryEntry* brand = av_dict_get(input->metadata, "major_brand", nullptr, 0);
  probed.isMp4 = name.find("mp4") != std::string::npos &&
                 (brand == nullptr || std::string(brand->value).rfind("qt", 0) != 0);
  const std::string extensions =
      input->iformat->extensions != nullptr ? input->iformat->extensions : "";
  probed.extension = extensions.substr(0, extensions.find(','));
  return probed;
}

}  // namespace ch
