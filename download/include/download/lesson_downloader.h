// Downloading lessons' videos into one playable MP4 per lesson in a chosen folder.
//
// A lesson's video address is judged by its content: a body starting with "#EXTM3U" is an HLS
// playlist (masters followed to at most 3 levels, the variant with the highest bandwidth taken),
// whose segments are fetched (N at a time), decrypted (AES-128), checked to demux, staged with a
// journal, and remuxed into "第N课 title.mp4"; anything else is a media file, fetched into
// "<name>.part" (resumed from its end on a rerun, with If-Range) and kept as it is when it is an
// MP4, remuxed into one when libavformat can, or else kept under its own extension. A body that
// libavformat cannot read as media (an error page, say) fails its lesson and leaves nothing named
// after it. Every answer is checked against its request (status, byte range, encoding, length):
// a file is called done only when it is whole. A rerun fetches nothing that is already staged,
// and a lesson whose complete file is already there, under any extension, is not fetched at all.
//
// Nothing outside the folder is written, removed or renamed: every file is made or opened
// relative to the open folder without following a symbolic link. Two runs on one folder keep
// apart: each lesson is locked while it downloads, and a locked one fails "in use by another
// run".
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "download/download_cancel.h"
#include "download/download_progress.h"
#include "download/segment_fetcher.h"

namespace ch {

struct LessonVideo {
  int number = 0;
  std::string title;  // GBK bytes, as harvested
  std::string address;
  // The lesson page's address, sent as the Referer of every request; may be empty.
  std::string lessonPage;
};

// When a failed transfer is tried again: a connection failure, a time-out, a body cut short, a
// 5xx or a 429 answer (whatever else fails stays failed), after a pause that doubles from
// `firstPauseSeconds`; a Retry-After is honoured up to `longestPauseSeconds`.
struct RetrySettings {
  int retries = 5;
  double firstPauseSeconds = 1;
  double longestPauseSeconds = 60;
};

struct DownloadSettings {
  int parallelTransfers = 4;
  RetrySettings retry;
  int maxMasterLevels = 3;
  uint64_t maxPlaylistBytes = 32ull << 20;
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
