#include "hls_download.h"

#include <map>
#include <thread>

#include "download/lesson_file_name.h"
#include "http/url_resolve.h"
#include "lesson_file_identity.h"
#include "mp4_remux.h"
#include "piece_fetching.h"
#include "segment_list_digest.h"
#include "staged_parts.h"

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

// The keys that the jobs need, each fetched once; gives each job its key.
Status FetchKeys(LessonRun& run, const std::vector<std::string>& keyAddresses,
                 std::vector<PieceJob>& jobs, Keys& keys) {
  keys.bytes.assign(keyAddresses.size(), nullptr);
  for (PieceJob& job : jobs) {
    if (job.keyIndex < 0) {
      continue;
    }
    if (keys.bytes[job.keyIndex] == nullptr) {
      if (Status fetched = FetchKey(run, keyAddresses[job.keyIndex], keys, job.keyIndex);
          !fetched) {
        return fetched;
      }
    }
    job.key = keys.bytes[job.keyIndex];
  }
  return Done{};
}

// What the lesson will fetch, its addresses resolved: the keys' addresses by key index and a job
// per piece. An address that is no http or https one refuses the lesson here, before anything is
// fetched or written.
struct Plan {
  std::vector<std::string> keyAddresses;
  std::vector<PieceJob> jobs;
};

Status AddJob(const LoadedMediaPlaylist& loaded, const Piece& piece, const std::string& uri,
              const std::optional<ByteRange>& range, int32_t keyIndex, const AesIv& iv,
              std::vector<PieceJob>& jobs) {
  Result<std::string> address = Resolve(loaded.address, uri);
  if (!address) {
    return Failure{address.Reason()};
  }
  PieceJob& job = jobs.emplace_back();
  job.piece = piece;
  job.url = std::move(address.Value());
  if (range) {
    job.range = FetchOrder::Range{range->offset, range->length};
  }
  job.keyIndex = keyIndex;
  job.iv = iv;
  return Done{};
}

Result<Plan> PlanLesson(const LoadedMediaPlaylist& loaded) {
  const MediaPlaylist& playlist = loaded.playlist;
  Plan plan;
  for (const SegmentKey& key : playlist.keys) {
    Result<std::string> address = Resolve(loaded.address, key.uri);
    if (!address) {
      return Failure{address.Reason()};
    }
    plan.keyAddresses.push_back(std::move(address.Value()));
  }
  plan.jobs.reserve(playlist.initSections.size() + playlist.segments.size());
  for (size_t i = 0; i < playlist.initSections.size(); ++i) {
    const InitSection& init = playlist.initSections[i];
    const AesIv iv =
        init.keyIndex >= 0 ? playlist.keys[init.keyIndex].iv.value_or(AesIv{}) : AesIv{};
    if (Status added = AddJob(loaded, {Piece::Kind::kInit, i}, init.uri, init.range, init.keyIndex,
                              iv, plan.jobs);
        !added) {
      return Failure{added.Reason()};
    }
  }
  for (size_t i = 0; i < playlist.segments.size(); ++i) {
    const MediaSegment& segment = playlist.segments[i];
    const AesIv iv = segment.keyIndex >= 0 && playlist.keys[segment.keyIndex].iv
                         ? *playlist.keys[segment.keyIndex].iv
                         : IvFromSequenceNumber(playlist.SequenceNumber(i));
    if (Status added = AddJob(loaded, {Piece::Kind::kSegment, i}, segment.uri, segment.range,
                              segment.keyIndex, iv, plan.jobs);
        !added) {
      return Failure{added.Reason()};
    }
  }
  return plan;
}

// Fetches the missing pieces while a thread of its own remuxes them into `temporary`, each
// segment read as soon as it is staged, so that the MP4 is done soon after the last segment.
Status FetchWhileRemuxing(LessonRun& run, SegmentStaging& staging, const MediaPlaylist& playlist,
                          const std::vector<PieceJob>& jobs,
                          const std::filesystem::path& temporary) {
  StagedParts parts(playlist, staging);
  Status remuxed = Done{};
  std::thread remux([&] { remuxed = RemuxToMp4(parts, temporary); });
  Status fetched = FetchPieces(run, staging, jobs);
  if (fetched && run.cancel.IsCancelled()) {
    fetched = Failure{"cancelled"};
  }
  for (size_t part = 0; fetched && part < parts.PartCount(); ++part) {
    if (!parts.Complete(part)) {
      fetched = Failure{"a segment of " + run.lesson.address + " was fetched but not staged"};
    }
  }
  if (!fetched) {
    staging.Abandon();  // the remux stops at once instead of waiting for what will not come
  }
  remux.join();
  return fetched ? remuxed : fetched;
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
  Result<Plan> plan = PlanLesson(loaded.Value());
  if (!plan) {
    return Failure{plan.Reason()};
  }
  const StagingIdentity identity{loaded.Value().address, SegmentListDigest(playlist)};
  Result<std::unique_ptr<SegmentStaging>> staging =
      SegmentStaging::Open(StagingFolderFor(run.finalPath), identity, playlist.segments.size(),
                           playlist.initSections.size());
  if (!staging) {
    return Failure{staging.Reason()};
  }
  CountStagedSegments(run, playlist, *staging.Value());
  std::vector<PieceJob>& jobs = plan.Value().jobs;
  std::erase_if(jobs, [&](const PieceJob& job) {
    return staging.Value()->FinishedSize(job.piece).has_value();
  });
  Keys keys;
  if (Status fetched = FetchKeys(run, plan.Value().keyAddresses, jobs, keys); !fetched) {
    return fetched;
  }
  const std::filesystem::path temporary =
      run.folder / DerivedFileName(".", run.finalPath.filename().string(), ".tmp");
  Status made = FetchWhileRemuxing(run, *staging.Value(), playlist, jobs, temporary);
  if (made) {
    made = SyncFile(temporary);
  }
  if (made) {
    made = PublishLessonFile(run, temporary, run.finalPath);
  }
  if (!made) {
    RemoveLessonFile(temporary);  // a failure to clean up must not hide the reason
    return made;
  }
  return staging.Value()->Remove();
}

}  // namespace ch
