#include "plain_download.h"

#include <algorithm>
#include <cctype>

#include "attribute_list.h"
#include "download/hls_playlist.h"
#include "download/lesson_file_name.h"
#include "file_notes.h"
#include "hls_download.h"
#include "lesson_file_identity.h"
#include "part_resume.h"
#include "plain_publish.h"

namespace ch {
namespace {

constexpr std::string_view kValidatorLine = "validator ";
constexpr std::string_view kTotalLine = "total ";

// What the lesson's address gave: a playlist, or a whole .part.
struct FirstBody {
  std::optional<SmallBody> playlist;
};

// The first fetch of the lesson's address, into a playlist or a .part; a .part that is not
// whole yet (its end not marked, or only a part of the file sent) is completed.
Result<FirstBody> FetchFirstBody(LessonRun& run, const std::string& partName) {
  FirstBodySink sink(run, partName);
  if (Status ended = sink.End(run.fetcher.Fetch(run.Order(run.lesson.address), sink)); !ended) {
    return ended.Error();
  }
  if (sink.IsPlaylist()) {
    return FirstBody{SmallBody{sink.TakePlaylist(), sink.FinalUrl()}};
  }
  if (!sink.Whole()) {
    if (Status completed = CompletePart(run, partName); !completed) {
      return completed.Error();
    }
  }
  return FirstBody{};
}

// One attempt: the .part of an earlier attempt or run completed, or else a first fetch.
Result<FirstBody> FetchOrResume(LessonRun& run, const std::string& partName) {
  if (HoldsLesson(run.folder, partName, run.lesson.address)) {
    Status completed = CompletePart(run, partName);
    if (completed) {
      return FirstBody{};
    }
    if (!completed.Is(FailureCode::kDataLoss)) {
      return completed.Error();
    }
    // The answers disagree with what the .part holds: start over, never splice.
  }
  RemoveWithNotes(run.folder, partName);
  run.tracker.RemoveBytes(run.tracker.Snapshot().bytesDone);
  return FetchFirstBody(run, partName);
}

}  // namespace

std::string EncodeResumeNote(const ResumeNote& note) {
  std::string text = std::string(kValidatorLine) + note.validator + "\n";
  if (note.total) {
    text += std::string(kTotalLine) + std::to_string(*note.total) + "\n";
  }
  return text;
}

ResumeNote DecodeResumeNote(std::string_view text) {
  ResumeNote note;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.starts_with(kValidatorLine)) {
      note.validator = std::string(line.substr(kValidatorLine.size()));
    } else if (line.starts_with(kTotalLine)) {
      note.total = ParseDecimalInteger(line.substr(kTotalLine.size()));
    }
  }
  return note;
}

std::string PartNameFor(const std::string& finalName) {
  return DerivedFileName("", finalName, ".part");
}

FirstBodySink::FirstBodySink(LessonRun& run, std::string partName)
    : CheckedSink(Request{run.lesson.address, std::nullopt, false, UINT64_MAX, ""}, run.cancel,
                  nullptr),
      run_(run),
      partName_(std::move(partName)) {}

bool FirstBodySink::Whole() const {
  // A whole answer whose framing marked its end came whole (a cut one fails its transfer); a
  // part of the file is whole only when it holds every byte of it.
  if (Answer().status != 206) {
    return Answer().endMarked;
  }
  return Answer().total && Received() == *Answer().total;
}

Status FirstBodySink::Take(std::string_view bytes) {
  if (decided_ && !playlist_) {
    return WriteMedia(bytes);
  }
  if (buffer_.size() + bytes.size() > run_.settings.maxPlaylistBytes) {
    return RefusedError("the playlist at " + run_.lesson.address + " is larger than " +
                        std::to_string(run_.settings.maxPlaylistBytes) + " bytes");
  }
  buffer_.append(bytes);
  return decided_ ? Status(Done{}) : Decide(false);
}

Status FirstBodySink::Decide(bool complete) {
  const BodyKind kind = SniffBody(buffer_, complete);
  if (kind == BodyKind::kUndecided) {
    return Done{};
  }
  decided_ = true;
  playlist_ = kind == BodyKind::kPlaylist;
  if (playlist_) {
    return Done{};
  }
  Result<FileWriter> part = run_.folder.CreateFile(partName_);
  if (!part) {
    return part.Error();
  }
  part_.emplace(std::move(part.Value()));
  // Noted now, so that a rerun after a crash knows whose .part this is and what it came from.
  if (Status noted = WriteNote(run_.folder, partName_, kSourceNote, run_.lesson.address); !noted) {
    return noted;
  }
  const ResumeNote note{Answer().validator, Answer().total};
  if (Status noted = WriteNote(run_.folder, partName_, kResumeNote, EncodeResumeNote(note));
      !noted) {
    return noted;
  }
  run_.tracker.SetExpected(Answer().total);
  const std::string first = std::move(buffer_);
  buffer_.clear();
  return WriteMedia(first);
}

Status FirstBodySink::WriteMedia(std::string_view bytes) {
  if (Status written = part_->Write(bytes); !written) {
    return written;
  }
  run_.tracker.AddBytes(bytes.size());
  return Done{};
}

Status FirstBodySink::Finish() {
  if (!decided_) {
    if (Status decided = Decide(true); !decided) {
      return decided;
    }
  }
  if (playlist_) {
    return Done{};
  }
  if (!part_) {
    return RefusedError(run_.lesson.address + " gave an empty body");
  }
  return part_->Close();
}

Status DownloadPlainOrPlaylist(LessonRun& run) {
  const std::string partName = PartNameFor(run.finalName);
  Result<FirstBody> first = run.policy.Run([&] { return FetchOrResume(run, partName); });
  if (!first) {
    return first.Error();
  }
  if (first.Value().playlist) {
    SmallBody& playlist = *first.Value().playlist;
    return DownloadHls(run, std::move(playlist.body), std::move(playlist.finalUrl));
  }
  return FinishPlain(run, partName);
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
