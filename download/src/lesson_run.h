// What the steps of one lesson's download share, and the small sinks they fetch through.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "download/lesson_downloader.h"
#include "download/result.h"
#include "file_writing.h"
#include "progress_tracker.h"

namespace ch {

struct LessonRun {
  const LessonVideo& lesson;
  std::filesystem::path folder;
  const DownloadSettings& settings;
  SegmentFetcher& fetcher;
  ProgressTracker& tracker;
  const DownloadCancel& cancel;
  std::filesystem::path finalPath;  // where the video goes; a kept media file may change it
};

bool IsSuccessStatus(int status);
// "HTTP 404 for <url>".
std::string StatusFailure(const ResponseHead& head, const std::string& url);

// How a transfer ended: the fetcher's error, the reason the sink stopped it, or success.
Status TransferStatus(const FetchResult& result, const std::string& sinkFailure,
                      const std::string& url);

// Waits before the retry after `attempt` failed attempts (1 for the first retry): the growing
// pause of the settings, or `retryAfterSeconds` when the server asked for a wait (both capped).
// Returns early, false, when the run is cancelled meanwhile.
bool PauseBeforeRetry(const LessonRun& run, int attempt, int retryAfterSeconds);

// "reason (tried N times)" once a transfer was tried more than once.
std::string AfterAttempts(const std::string& reason, int attempts);

// Collects a whole small body (a playlist, a key) in memory, up to a limit.
class BufferSink : public ByteSink {
 public:
  BufferSink(std::string url, uint64_t limit, const DownloadCancel& cancel)
      : url_(std::move(url)), limit_(limit), cancel_(cancel) {}

  bool Start(const ResponseHead& head) override;
  bool Write(std::string_view bytes) override;

  const std::string& Body() const { return body_; }
  std::string TakeBody() { return std::move(body_); }
  // The address after redirections (the requested one when the fetcher gave none).
  const std::string& FinalUrl() const { return finalUrl_; }
  const std::string& Url() const { return url_; }
  const std::string& StopReason() const { return failure_; }
  // Forgets what came, for another attempt.
  void Reset();

 private:
  std::string url_;
  uint64_t limit_;
  const DownloadCancel& cancel_;
  std::string body_;
  std::string finalUrl_;
  std::string failure_;
};

// Fetches the sink's address whole into it, trying again where a retry may help.
Status FetchInto(LessonRun& run, BufferSink& sink);

// Gives the lesson's complete `file`, marked with the lesson, the name `to` for good, and makes
// `to` the run's final path.
Status PublishLessonFile(LessonRun& run, const std::filesystem::path& file,
                         const std::filesystem::path& to);

}  // namespace ch
