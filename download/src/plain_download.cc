#include "plain_download.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "download/hls_playlist.h"
#include "download/lesson_file_name.h"
#include "lesson_file_identity.h"
#include "mp4_remux.h"

namespace ch {
namespace {

constexpr int kStatusPartialContent = 206;
constexpr int kStatusRangeNotSatisfiable = 416;

// Writes the rest of a .part file: appended after a 206 answer, from the start after a 200 (the
// server ignored the range); a 416 says there is nothing past what is there.
class ResumeSink : public ByteSink {
 public:
  ResumeSink(LessonRun& run, std::filesystem::path partPath, uint64_t offset)
      : run_(run), partPath_(std::move(partPath)), offset_(offset) {}

  bool Start(const ResponseHead& head) override {
    if (head.status == kStatusRangeNotSatisfiable) {
      nothingMore_ = true;
      return false;
    }
    if (!IsSuccessStatus(head.status)) {
      failure_ = StatusFailure(head, run_.lesson.address);
      return false;
    }
    const bool append = head.status == kStatusPartialContent;
    if (!append) {
      run_.tracker.RemoveBytes(offset_);
    }
    run_.tracker.SetExpected(
        head.contentLength ? std::optional<uint64_t>(*head.contentLength + (append ? offset_ : 0))
                           : std::nullopt);
    Result<FileWriter> part = FileWriter::Open(
        partPath_, append ? FileWriter::Mode::kAppend : FileWriter::Mode::kTruncate);
    if (!part) {
      failure_ = part.Reason();
      return false;
    }
    part_.emplace(std::move(part.Value()));
    return !run_.cancel.IsCancelled();
  }

  bool Write(std::string_view bytes) override {
    if (run_.cancel.IsCancelled()) {
      return false;
    }
    if (Status written = part_->Write(bytes); !written) {
      failure_ = written.Reason();
      return false;
    }
    run_.tracker.AddBytes(bytes.size());
    return true;
  }

  Status Close() { return part_ ? part_->Close() : Status(Done{}); }
  bool NothingMore() const { return nothingMore_; }
  const std::string& StopReason() const { return failure_; }

 private:
  LessonRun& run_;
  std::filesystem::path partPath_;
  uint64_t offset_;
  std::optional<FileWriter> part_;
  bool nothingMore_ = false;
  std::string failure_;
};

uint64_t FileSizeOf(const std::filesystem::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// Keeps the media file under its own extension, since it cannot become an MP4.
Status KeepAsItIs(LessonRun& run, const std::filesystem::path& partPath,
                  const std::string& containerExtension) {
  std::string extension = containerExtension;
  if (extension.empty()) {
    extension = UrlExtension(run.lesson.address);
  }
  if (extension.empty()) {
    extension = "bin";
  }
  Result<FinalPath> chosen = ChooseFinalPath(run.folder, run.lesson.number, run.lesson.title,
                                             run.lesson.address, extension);
  if (!chosen) {
    return Failure{chosen.Reason()};
  }
  if (chosen.Value().alreadyThere) {
    run.finalPath = chosen.Value().path;
    RemoveLessonFile(partPath);
    return Done{};
  }
  return PublishLessonFile(run, partPath, chosen.Value().path);
}

}  // namespace

std::filesystem::path PartPathFor(const std::filesystem::path& finalPath) {
  return finalPath.parent_path() / DerivedFileName("", finalPath.filename().string(), ".part");
}

FirstBodySink::FirstBodySink(LessonRun& run, std::filesystem::path partPath)
    : run_(run), partPath_(std::move(partPath)) {}

bool FirstBodySink::Start(const ResponseHead& head) {
  finalUrl_ = head.finalUrl.empty() ? run_.lesson.address : head.finalUrl;
  if (!IsSuccessStatus(head.status)) {
    failure_ = StatusFailure(head, run_.lesson.address);
    return false;
  }
  contentLength_ = head.contentLength;
  return !run_.cancel.IsCancelled();
}

bool FirstBodySink::Write(std::string_view bytes) {
  if (run_.cancel.IsCancelled()) {
    return false;
  }
  if (decided_ && !playlist_) {
    return WriteMedia(bytes);
  }
  if (buffer_.size() + bytes.size() > run_.settings.maxPlaylistBytes) {
    failure_ = "the playlist at " + run_.lesson.address + " is larger than " +
               std::to_string(run_.settings.maxPlaylistBytes) + " bytes";
    return false;
  }
  buffer_.append(bytes);
  return decided_ || Decide(false);
}

bool FirstBodySink::Decide(bool complete) {
  const BodyKind kind = SniffBody(buffer_, complete);
  if (kind == BodyKind::kUndecided) {
    return true;
  }
  decided_ = true;
  playlist_ = kind == BodyKind::kPlaylist;
  if (playlist_) {
    return true;
  }
  Result<FileWriter> part = FileWriter::Open(partPath_, FileWriter::Mode::kTruncate);
  if (!part) {
    failure_ = part.Reason();
    return false;
  }
  part_.emplace(std::move(part.Value()));
  // Marked now, so that a rerun after a crash knows whose .part this is.
  if (Status marked = MarkLessonSource(partPath_, run_.lesson.address); !marked) {
    failure_ = marked.Reason();
    return false;
  }
  run_.tracker.SetExpected(contentLength_);
  const std::string first = std::move(buffer_);
  buffer_.clear();
  return WriteMedia(first);
}

bool FirstBodySink::WriteMedia(std::string_view bytes) {
  if (Status written = part_->Write(bytes); !written) {
    failure_ = written.Reason();
    return false;
  }
  run_.tracker.AddBytes(bytes.size());
  return true;
}

Status FirstBodySink::Finish() {
  if (!decided_ && !Decide(true)) {
    return Failure{failure_};
  }
  if (part_) {
    return part_->Close();
  }
  return Done{};
}

Status ResumePlain(LessonRun& run, const std::filesystem::path& partPath, FetchResult* transfer) {
  const uint64_t offset = FileSizeOf(partPath);
  run.tracker.AddResumedBytes(offset);
  ResumeSink sink(run, partPath, offset);
  const FetchResult result =
      run.fetcher.Fetch(FetchOrder{run.lesson.address, FetchOrder::Range{offset, std::nullopt},
                                   run.lesson.lessonPage},
                        sink);
  if (transfer != nullptr) {
    *transfer = result;
  }
  if (!sink.NothingMore()) {
    if (Status status = TransferStatus(result, sink.StopReason(), run.lesson.address); !status) {
      return status;
    }
  }
  if (Status closed = sink.Close(); !closed) {
    return closed;
  }
  return FinishPlain(run, partPath);
}

Status FinishPlain(LessonRun& run, const std::filesystem::path& partPath) {
  if (FileSizeOf(partPath) == 0) {
    RemoveLessonFile(partPath);
    return Failure{run.lesson.address + " gave an empty body"};
  }
  const ProbedContainer probed = ProbeContainer(partPath);
  if (probed.isMp4) {
    return PublishLessonFile(run, partPath, run.finalPath);
  }
  if (probed.readable) {
    const std::filesystem::path temporary =
        run.folder / DerivedFileName(".", run.finalPath.filename().string(), ".tmp");
    if (RemuxToMp4({{partPath}}, temporary).Ok()) {
      Status published = SyncFile(temporary);
      if (published) {
        published = PublishLessonFile(run, temporary, run.finalPath);
      }
      if (published) {
        RemoveLessonFile(partPath);
      }
      return published;
    }
    RemoveLessonFile(temporary);
  }
  return KeepAsItIs(run, partPath, probed.extension);
}

std::string UrlExtension(const std::string& url) {
  const std::string path = url.substr(0, url.find_first_of("?#"));
  const std::string last = path.substr(path.rfind('/') + 1);
  const size_t dot = last.rfind('.');
  if (dot == std::string::npos) {
    return "";
  }
  std::string extension = last.substr(dot + 1);
  const bool plain = !extension.empty() && extension.size() <= 5 &&
                     std::all_of(extension.begin(), extension.end(),
                                 [](unsigned char c) { return std::isalnum(c) != 0; });
  if (!plain) {
    return "";
  }
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A playlist's extension on a body that is no playlist says nothing about the content.
  return extension == "m3u8" || extension == "m3u" ? "" : extension;
}

}  // namespace ch
