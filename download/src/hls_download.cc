#include "hls_download.h"

#include <map>

#include "download/lesson_file_name.h"
#include "http/url_resolve.h"
#include "lesson_file_identity.h"
#include "mp4_remux.h"
#include "piece_fetching.h"
#include "segment_list_digest.h"

namespace ch {
namespace {

constexpr uint64_t kMostKeyBytes = 1024;

struct Keys {
  // By key index: the key's bytes, fetched once per address.
  std::vector<const std::string*> bytes;
  std::map<std::string, std::string> byAddress;
};

Result<std::string> Resolve(const std::string& base, const std::string& reference) {
  std::optional<std::string> resolved = ResolveUrl(base, reference);
  if (!resolved) {
    return Failure{"the address " + reference + " in " + base + " is no http or https address"};
  }
  return std::move(*resolved);
}

Status FetchKey(LessonRun& run, const std::string& address, Keys& keys, size_t index) {
  auto known = keys.byAddress.find(address);
  if (known == keys.byAddress.end()) {
    BufferSink sink(address, kMostKeyBytes, run.cancel);
    if (Status fetched = FetchInto(run, sink); !fetched) {
      return fetched;
    }
    if (sink.Body().size() != 16) {
      return Failure{"the key at " + address + " is " + std::to_string(sink.Body().size()) +
                     " bytes, not 16"};
    }
    known = keys.byAddress.emplace(address, sink.TakeBody()).first;
  }
  keys.bytes[index] = &known->second;
  return Done{};
}

// The keys that the missing pieces need.
Status FetchKeys(LessonRun& run, const LoadedMediaPlaylist& loaded,
                 const std::vector<int32_t>& neededKeys, Keys& keys) {
  keys.bytes.assign(loaded.playlist.keys.size(), nullptr);
  for (const int32_t index : neededKeys) {
    if (keys.bytes[index] != nullptr) {
      continue;
    }
    Result<std::string> address = Resolve(loaded.address, loaded.playlist.keys[index].uri);
    if (!address) {
      return Failure{address.Reason()};
    }
    if (Status fetched = FetchKey(run, address.Value(), keys, index); !fetched) {
      return fetched;
    }
  }
  return Done{};
}

Result<PieceJob> MakeJob(const LoadedMediaPlaylist& loaded, const Piece& piece,
                         const std::string& uri, const std::optional<ByteRange>& range) {
  Result<std::string> address = Resolve(loaded.address, uri);
  if (!address) {
    return Failure{address.Reason()};
  }
  PieceJob job;
  job.piece = piece;
  job.order.url = std::move(address.Value());
  if (range) {
    job.order.range = FetchOrder::Range{range->offset, range->length};
  }
  return job;
}

// The jobs for every piece not yet staged, with the key indexes they need.
Result<std::vector<PieceJob>> MissingPieces(const LoadedMediaPlaylist& loaded,
                                            const SegmentStaging& staging,
                                            std::vector<int32_t>& neededKeys,
                                            std::vector<int32_t>& jobKeys) {
  const MediaPlaylist& playlist = loaded.playlist;
  std::vector<PieceJob> jobs;
  const auto add = [&](const Piece& piece, const std::string& uri,
                       const std::optional<ByteRange>& range, int32_t keyIndex,
                       const AesIv& iv) -> Status {
    if (staging.FinishedSize(piece)) {
      return Done{};
    }
    Result<PieceJob> job = MakeJob(loaded, piece, uri, range);
    if (!job) {
      return Failure{job.Reason()};
    }
    job.Value().iv = iv;
    jobs.push_back(std::move(job.Value()));
    jobKeys.push_back(keyIndex);
    if (keyIndex >= 0) {
      neededKeys.push_back(keyIndex);
    }
    return Done{};
  };
  for (size_t i = 0; i < playlist.initSections.size(); ++i) {
    const InitSection& init = playlist.initSections[i];
    const AesIv iv =
        init.keyIndex >= 0 ? playlist.keys[init.keyIndex].iv.value_or(AesIv{}) : AesIv{};
    if (Status added = add({Piece::Kind::kInit, i}, init.uri, init.range, init.keyIndex, iv);
        !added) {
      return Failure{added.Reason()};
    }
  }
  for (size_t i = 0; i < playlist.segments.size(); ++i) {
    const MediaSegment& segment = playlist.segments[i];
    const AesIv iv = segment.keyIndex >= 0 && playlist.keys[segment.keyIndex].iv
                         ? *playlist.keys[segment.keyIndex].iv
                         : IvFromSequenceNumber(playlist.SequenceNumber(i));
    if (Status added =
            add({Piece::Kind::kSegment, i}, segment.uri, segment.range, segment.keyIndex, iv);
        !added) {
      return Failure{added.Reason()};
    }
  }
  return jobs;
}

// Consecutive segments of one timeline and one initialisation section make one part.
std::vector<MediaPart> PartsOf(const MediaPlaylist& playlist, const SegmentStaging& staging) {
  std::vector<MediaPart> parts;
  for (size_t i = 0; i < playlist.segments.size(); ++i) {
    const MediaSegment& segment = playlist.segments[i];
    const bool startsPart =
        i == 0 || segment.discontinuityCount != playlist.segments[i - 1].discontinuityCount ||
        segment.initIndex != playlist.segments[i - 1].initIndex;
    if (startsPart) {
      parts.emplace_back();
      if (segment.initIndex >= 0) {
        parts.back().push_back(
            staging.PiecePath({Piece::Kind::kInit, static_cast<size_t>(segment.initIndex)}));
      }
    }
    parts.back().push_back(staging.PiecePath({Piece::Kind::kSegment, i}));
  }
  return parts;
}

Status Publish(LessonRun& run, const std::vector<MediaPart>& parts) {
  const std::filesystem::path temporary =
      run.folder / DerivedFileName(".", run.finalPath.filename().string(), ".tmp");
  Status made = RemuxToMp4(parts, temporary);
  if (made) {
    Result<FileWriter> synced = FileWriter::Open(temporary, FileWriter::Mode::kAppend);
    made = synced ? synced.Value().Close() : Status(Failure{synced.Reason()});
  }
  if (made) {
    made = MarkLessonSource(temporary, run.lesson.address);
  }
  if (made) {
    made = RenameFile(temporary, run.finalPath);
  }
  if (made) {
    made = MoveLessonSource(temporary, run.finalPath);
  }
  if (!made) {
    std::filesystem::remove(temporary);
  }
  return made;
}

void CountStagedSegments(LessonRun& run, const MediaPlaylist& playlist,
                         const SegmentStaging& staging) {
  run.tracker.SetSegmentCount(playlist.segments.size());
  for (size_t i = 0; i < playlist.segments.size(); ++i) {
    if (const std::optional<uint64_t> size = staging.FinishedSize({Piece::Kind::kSegment, i})) {
      run.tracker.AddResumedBytes(*size);
      run.tracker.SegmentDone(*size);
    }
  }
}

}  // namespace

Status DownloadHls(LessonRun& run, std::string body, std::string address) {
  Result<LoadedMediaPlaylist> loaded = LoadMediaPlaylist(run, std::move(body), std::move(address));
  if (!loaded) {
    return Failure{loaded.Reason()};
  }
  const MediaPlaylist& playlist = loaded.Value().playlist;
  if (playlist.segments.empty()) {
    return Failure{"the playlist at " + loaded.Value().address + " has no segments"};
  }
  const StagingIdentity identity{loaded.Value().address, SegmentListDigest(playlist)};
  Result<std::unique_ptr<SegmentStaging>> staging =
      SegmentStaging::Open(StagingFolderFor(run.finalPath), identity, playlist.segments.size(),
                           playlist.initSections.size());
  if (!staging) {
    return Failure{staging.Reason()};
  }
  CountStagedSegments(run, playlist, *staging.Value());
  std::vector<int32_t> neededKeys;
  std::vector<int32_t> jobKeys;
  Result<std::vector<PieceJob>> jobs =
      MissingPieces(loaded.Value(), *staging.Value(), neededKeys, jobKeys);
  if (!jobs) {
    return Failure{jobs.Reason()};
  }
  Keys keys;
  if (Status fetched = FetchKeys(run, loaded.Value(), neededKeys, keys); !fetched) {
    return fetched;
  }
  for (size_t i = 0; i < jobs.Value().size(); ++i) {
    jobs.Value()[i].key = jobKeys[i] >= 0 ? keys.bytes[jobKeys[i]] : nullptr;
  }
  if (Status fetched = FetchPieces(run, *staging.Value(), jobs.Value()); !fetched) {
    return fetched;
  }
  if (run.cancel.IsCancelled()) {
    return Failure{"cancelled"};
  }
  if (Status published = Publish(run, PartsOf(playlist, *staging.Value())); !published) {
    return published;
  }
  return staging.Value()->Remove();
}

}  // namespace ch
