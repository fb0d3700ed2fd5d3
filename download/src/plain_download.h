// A lesson whose address gives a media file rather than a playlist: fetched into
// "<final name>.part", completed by range requests from its end until the answers agree that it
// is whole, then kept as it is when it is an MP4, remuxed into one when libavformat can, or else
// kept under its own extension. A body that is no media fails the lesson and leaves nothing.
//
// A .part carries two notes (file_notes.h): the lesson's address, and what it was fetched from
// (the answer's validator and the file's length). Its resume asks with If-Range; an answer that
// disagrees with what the .part holds (another validator or length, bytes from elsewhere) is
// never spliced on: the .part is fetched again from its start.
#pragma once

#include <optional>
#include <string>

#include "checked_sink.h"
#include "file_writing.h"
#include "lesson_run.h"

namespace ch {

// What a .part was fetched from.
struct ResumeNote {
  std::string validator;          // a strong ETag or a Last-Modified date; "" when none came
  std::optional<uint64_t> total;  // the whole file's length, when an answer said it
};
std::string EncodeResumeNote(const ResumeNote& note);
ResumeNote DecodeResumeNote(std::string_view text);

// The first fetch of a lesson's address: its first bytes decide whether the body is a playlist
// (kept in memory, up to the playlist bound) or a media file (written into the .part as it
// arrives, its notes written first).
class FirstBodySink : public CheckedSink {
 public:
  FirstBodySink(LessonRun& run, std::string partName);

  bool IsPlaylist() const { return playlist_; }
  std::string TakePlaylist() { return std::move(buffer_); }
  const std::string& FinalUrl() const { return Answer().finalUrl; }
  // The .part holds the whole file: the answer marked the body's end (its length, chunks, or
  // HTTP/2's framing) and all of it came, or a part of the file came that is all of it.
  bool Whole() const;

 protected:
  Status Open(const Accepted&) override { return Done{}; }
  Status Take(std::string_view bytes) override;
  Status Finish() override;

 private:
  Status Decide(bool complete);
  Status WriteMedia(std::string_view bytes);

  LessonRun& run_;
  std::string partName_;
  std::string buffer_;
  bool decided_ = false;
  bool playlist_ = false;
  std::optional<FileWriter> part_;
};

// ".part" after the final name.
std::string PartNameFor(const std::string& finalName);

// One attempt at a lesson from its address (or its .part) to its final file.
Status DownloadPlainOrPlaylist(LessonRun& run);

// The extension of the last path segment of `url` (lower case, 1 to 5 letters or digits), or "".
std::string UrlExtension(const std::string& url);

}  // namespace ch
