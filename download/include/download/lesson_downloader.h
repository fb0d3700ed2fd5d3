// Downloading lessons' videos into one playable MP4 per lesson in a chosen folder.
//
// A lesson's video address is judged by its content: a body starting with "#EXTM3U" is an HLS
// playlist (masters followed to at most 3 levels, the variant with the highest bandwidth taken),
// whose segments are fetched (N at a time), decrypted (AES-128), staged with a journal, and
// remuxed into "第N课 title.mp4"; anything else is a media file, fetched into "<name>.part"
// (resumed from its end on a rerun) and kept as it is when it is an MP4, remuxed into one when
// libavformat can, or else kept under its own extension. A rerun fetches nothing that is already
// staged, and a lesson whose complete file is already there is not fetched at all.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "download/download_progress.h"
#include "download/segment_fetcher.h"
#include "http/cancel_switch.h"

namespace ch {

struct LessonVideo {
  int number = 0;
  std::string title;  // GBK bytes, as harvested
  std::string address;
  // The lesson page's address, sent as the Referer of every request; may be empty.
  std::string lessonPage;
};

// When a failed transfer is tried again: a connection failure, a time-out, a 5xx or a 429 answer
// (whatever else fails stays failed), after a pause that doubles from `firstPauseSeconds`; a
// Retry-After is honoured up to `longestPauseSeconds`.
struct RetrySettings {
  int retries = 5;
  double firstPauseSeconds = 1;
  double longestPauseSeconds = 60;
};

struct DownloadSettings {
  int parallelTransfers = 4;
  RetrySettings retry;
  int maxMasterLevels = 3;
  uint64_t maxPlaylistBytes = 256ull << 20;
};

// A cancel request shared by copies: whoever holds one may cancel; the download checks it
// between pieces, its sinks stop their transfers, and the HTTP fetcher's transfers bound to its
// switch are aborted at once.
class DownloadCancel {
 public:
  DownloadCancel() = default;
  // Cancelled whenever `cancelSwitch` (or one of its copies) is.
  explicit DownloadCancel(CancelSwitch cancelSwitch) : switch_(std::move(cancelSwitch)) {}
  void Cancel() { switch_.Cancel(); }
  bool IsCancelled() const { return switch_.IsCancelled(); }
  const CancelSwitch& Switch() const { return switch_; }

 private:
  CancelSwitch switch_;
};

// Downloads one lesson into `folder` (which must exist); returns the last progress it reported,
// whose state is kDone, kAlreadyThere, kFailed or kCancelled.
LessonProgress DownloadLesson(const LessonVideo& lesson, const std::filesystem::path& folder,
                              const DownloadSettings& settings, SegmentFetcher& fetcher,
                              DownloadObserver& observer, const DownloadCancel& cancel);

// Downloads the lessons one after the other (each lesson's segments in parallel), reporting
// each lesson and the batch; every lesson is reported kWaiting first. After a cancel the rest
// are reported kCancelled without being started.
BatchProgress DownloadLessons(std::span<const LessonVideo> lessons,
                              const std::filesystem::path& folder, const DownloadSettings& settings,
                              SegmentFetcher& fetcher, DownloadObserver& observer,
                              const DownloadCancel& cancel);

}  // namespace ch
