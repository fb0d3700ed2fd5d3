// A lesson whose address gives a media file rather than a playlist: fetched into
// "<final name>.part" (resumed from its end when a rerun finds it), then kept as it is when it is
// an MP4, remuxed into one when libavformat can, or else kept under its own extension.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lesson_run.h"

namespace ch {

// The first fetch of a lesson's address: its first bytes decide whether the body is a playlist
// (kept in memory, up to the playlist limit) or a media file (written into the .part file as it
// arrives, marked with the lesson's address).
class FirstBodySink : public ByteSink {
 public:
  FirstBodySink(LessonRun& run, std::filesystem::path partPath);

  bool Start(const ResponseHead& head) override;
  bool Write(std::string_view bytes) override;
  // After a complete transfer: decides a body too short to tell, and syncs the .part file.
  Status Finish();

  bool IsPlaylist() const { return playlist_; }
  std::string TakePlaylist() { return std::move(buffer_); }
  const std::string& FinalUrl() const { return finalUrl_; }
  const std::string& StopReason() const { return failure_; }

 private:
  bool Decide(bool complete);
  bool WriteMedia(std::string_view bytes);

  LessonRun& run_;
  std::filesystem::path partPath_;
  std::optional<uint64_t> contentLength_;
  std::string finalUrl_;
  std::string buffer_;
  bool decided_ = false;
  bool playlist_ = false;
  std::optional<FileWriter> part_;
  std::string failure_;
};

// The .part file of the lesson whose final file is `finalPath`.
std::filesystem::path PartPathFor(const std::filesystem::path& finalPath);

// Fetches the rest of a .part file with a range request from its end; `transfer`, when given,
// receives how the fetch ended.
Status ResumePlain(LessonRun& run, const std::filesystem::path& partPath,
                   FetchResult* transfer = nullptr);
// The .part file is complete: gives the lesson its final file.
Status FinishPlain(LessonRun& run, const std::filesystem::path& partPath);

// The extension of the last path segment of `url` (lower case, 1 to 5 letters or digits), or "".
std::string UrlExtension(const std::string& url);

}  // namespace ch
