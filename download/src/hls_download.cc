#include "hls_download.h"

#include <map>
#include <thread>

#include "http/url_resolve.h"
#include "mp4_remux.h"
#include "piece_fetching.h"
#include "segment_list_digest.h"
#include "staged_parts.h"

namespace ch {
namespace {

constexpr uint64_t kMostKeyBytes = 1024;
constexpr size_t kKeyBytes = 16;

Result<std::string> Resolve(const std::string& base, const std::string& reference) {
  std::optional<std::string> resolved = ResolveUrl(base, reference);
  if (!resolved) {
    return RefusedError("the address " + reference + " in " + base +
                        " is no http or https address");
  }
  return std::move(*resolved);
}

// What the lesson will fetch, its addresses resolved: the keys' addresses by key index and a job
// per piece, the initialisation sections first. An address that is no http or https one refuses
// the lesson here, before anything is fetched or written.
struct Plan {
  std::vector<std::string> keyAddresses;
  std::vector<PieceJob> inits;
  std::vector<PieceJob> segments;
  // The keys' bytes by address, each fetched once.
  std::map<std::string, std::string> keys;
};

Result<PieceJob> MakeJob(const LoadedMediaPlaylist& loaded, const Piece& piece,
                         const std::string& uri, const std::optional<ByteRange>& range,
                         int32_t keyIndex, const AesIv& iv) {
  Result<std::string> address = Resolve(loaded.address, uri);
  if (!address) {
    return address.Error();
  }
  PieceJob job;
  job.piece = piece;
  job.url = std::move(address.Value());
  if (range) {
    job.range = FetchOrder::Range{range->offset, range->length};
  }
  job.keyIndex = keyIndex;
  job.iv = iv;
  return job;
}

// A segment's IV: the key's own, else the segment's media sequence number.
AesIv SegmentIv(const MediaPlaylist& playlist, size_t index) {
  const MediaSegment& segment = playlist.segments[index];
  if (segment.keyIndex >= 0 && playlist.keys[segment.keyIndex].iv) {
    return *playlist.keys[segment.keyIndex].iv;
  }
  return IvFromSequenceNumber(playlist.SequenceNumber(index));
}

Result<Plan> PlanLesson(const LoadedMediaPlaylist& loaded) {
  const MediaPlaylist& playlist = loaded.playlist;
  Plan plan;
  for (const SegmentKey& key : playlist.keys) {
    Result<std::string> address = Resolve(loaded.address, key.uri);
    if (!address) {
      return address.Error();
    }
    plan.keyAddresses.push_back(std::move(address.Value()));
  }
  for (size_t i = 0; i < playlist.initSections.size(); ++i) {
    const InitSection& init = playlist.initSections[i];
    const AesIv iv =
        init.keyIndex >= 0 ? playlist.keys[init.keyIndex].iv.value_or(AesIv{}) : AesIv{};
    Result<PieceJob> job =
        MakeJob(loaded, {Piece::Kind::kInit, i}, init.uri, init.range, init.keyIndex, iv);
    if (!job) {
      return job.Error();
    }
    plan.inits.push_back(std::move(job.Value()));
  }
  plan.segments.reserve(playlist.segments.size());
  for (size_t i = 0; i < playlist.segments.size(); ++i) {
    const MediaSegment& segment = playlist.segments[i];
    Result<PieceJob> job = MakeJob(loaded, {Piece::Kind::kSegment, i}, segment.uri, segment.range,
                                   segment.keyIndex, SegmentIv(playlist, i));
    if (!job) {
      return job.Error();
    }
    job.Value().initIndex = segment.initIndex;
    plan.segments.push_back(std::move(job.Value()));
  }
  return plan;
}

// Fetches the keys that the jobs still need, each address once and several at a time, and gives
// each job its key.
Status FetchKeys(LessonRun& run, Plan& plan) {
  std::vector<std::string> missing;
  for (const std::vector<PieceJob>* jobs : {&plan.inits, &plan.segments}) {
    for (const PieceJob& job : *jobs) {
      const std::string& address = job.keyIndex >= 0 ? plan.keyAddresses[job.keyIndex] : "";
      if (!address.empty() && !plan.keys.contains(address)) {
        plan.keys[address];
        missing.push_back(address);
      }
    }
  }
  Result<std::vector<SmallBody>> fetched = FetchSmallBodies(run, missing, kMostKeyBytes);
  if (!fetched) {
    return fetched.Error();
  }
  for (size_t i = 0; i < missing.size(); ++i) {
    const std::string& key = fetched.Value()[i].body;
    if (key.size() != kKeyBytes) {
      return RefusedError("the key at " + missing[i] + " is " + std::to_string(key.size()) +
                          " bytes, not 16");
    }
    plan.keys[missing[i]] = key;
  }
  for (std::vector<PieceJob>* jobs : {&plan.inits, &plan.segments}) {
    for (PieceJob& job : *jobs) {
      job.key = job.keyIndex >= 0 ? &plan.keys[plan.keyAddresses[job.keyIndex]] : nullptr;
    }
  }
  return Done{};
}

// Fetches the missing pieces, the initialisation sections first (a segment is checked with
// its own), while a thread of its own remuxes them into `output`, each segment read as soon as
// it is staged, so that the MP4 is done soon after the last segment.
Status FetchWhileRemuxing(LessonRun& run, SegmentStaging& staging, const MediaPlaylist& playlist,
                          const Plan& plan, FileWriter& output) {
  StagedParts parts(playlist, staging, run.cancel);
  Status remuxed = Done{};
  std::thread remux([&] { remuxed = RemuxToMp4(parts, MediaSource::kSegment, output); });
  SegmentSizeBound sizes;
  Status fetched = FetchPieces(run, staging, sizes, plan.inits);
  if (fetched) {
    fetched = FetchPieces(run, staging, sizes, plan.segments);
  }
  for (size_t part = 0; fetched && part < parts.PartCount(); ++part) {
    if (!parts.Complete(part)) {
      fetched = LocalIoError("a segment of " + run.lesson.address + " was fetched but not staged");
    }
  }
  if (!fetched) {
    staging.Abandon();  // the remux stops at once instead of waiting for what will not come
  }
  remux.join();
  if (!fetched) {
    return fetched;
  }
  return run.cancel.IsCancelled() ? Status(CancelledError()) : remuxed;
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

// Makes the video from the staged pieces and what is still missing, and publishes it.
Status MakeVideo(LessonRun& run, SegmentStaging& staging, const LoadedMediaPlaylist& loaded,
                 const Plan& plan) {
  return WriteAndPublish(run, [&](FileWriter& output) {
    Status made = FetchWhileRemuxing(run, staging, loaded.playlist, plan, output);
    if (made.Is(FailureCode::kDataLoss)) {
      // The staged pieces make no video: a later run starts over rather than trust them again.
      static_cast<void>(staging.StartOver({loaded.address, SegmentListDigest(loaded.playlist)}));
    }
    return made;
  });
}

}  // namespace

Status DownloadHls(LessonRun& run, std::string body, std::string address) {
  Result<LoadedMediaPlaylist> loaded = LoadMediaPlaylist(run, std::move(body), std::move(address));
  if (!loaded) {
    return loaded.Error();
  }
  const MediaPlaylist& playlist = loaded.Value().playlist;
  if (playlist.segments.empty()) {
    return RefusedError("the playlist at " + loaded.Value().address + " has no segments");
  }
  Result<Plan> plan = PlanLesson(loaded.Value());
  if (!plan) {
    return plan.Error();
  }
  const StagingIdentity identity{loaded.Value().address, SegmentListDigest(playlist)};
  Result<std::unique_ptr<SegmentStaging>> staging = SegmentStaging::Open(
      run.staging, identity, playlist.segments.size(), playlist.initSections.size());
  if (!staging) {
    return staging.Error();
  }
  CountStagedSegments(run, playlist, *staging.Value());
  for (std::vector<PieceJob>* jobs : {&plan.Value().inits, &plan.Value().segments}) {
    std::erase_if(*jobs, [&](const PieceJob& job) {
      return staging.Value()->FinishedSize(job.piece).has_value();
    });
  }
  if (Status fetched = FetchKeys(run, plan.Value()); !fetched) {
    return fetched;
  }
  return MakeVideo(run, *staging.Value(), loaded.Value(), plan.Value());
}

}  // namespace ch
