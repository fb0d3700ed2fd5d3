// What the tests of the program's own fetcher share: real media made once per test program, a
// scripted loopback site serving it, an observer that keeps every report, and a fixture that
// downloads a lesson with MakeHttpFetcher into a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "download/lesson_downloader.h"
#include "fetcher/http_fetcher.h"
#include "scripted_site.h"
#include "temp_directory.h"

namespace ch {

// The Referer every lesson of these tests carries.
inline constexpr char kLessonPage[] = "http://lessons.test/course/7.html";

// Media made once for the whole test program (ffmpeg takes a moment), under one folder:
// "ts/": 3 s of 320x180 in 1 s MPEG-TS segments (index.m3u8, seg0.ts...), with "enc.m3u8", the
// same encrypted under two keys (k1.key, k2.key; enc0.ts...); "long/": 20 s of 160x90 in 1 s
// segments; "plain.mp4": 3 s in one MP4 file.
const std::filesystem::path& SharedTestMedia();

// Keeps every report; may be told to run something on each lesson report.
class RecordingObserver : public DownloadObserver {
 public:
  void LessonChanged(const LessonProgress& progress) override;
  void BatchChanged(const BatchProgress& progress) override;
  std::vector<LessonProgress> Lessons() const;
  std::vector<BatchProgress> Batches() const;
  // The last report of lesson `number`.
  LessonProgress LastOf(int number) const;
  void OnLessonChange(std::function<void(const LessonProgress&)> action);

 private:
  mutable std::mutex mutex_;
  std::vector<LessonProgress> lessons_;
  std::vector<BatchProgress> batches_;
  std::function<void(const LessonProgress&)> action_;
};

// The lesson address noted on a video or .part file, and noting one, as the downloader does.
std::optional<std::string> SourceNoteOf(const std::filesystem::path& file);
bool NoteSource(const std::filesystem::path& file, const std::string& source);
// Notes what a .part was fetched from, as the downloader does: "validator V\ntotal N\n".
bool NoteResume(const std::filesystem::path& part, const std::string& note);

// The segment indexes that the journal of a staging folder lists.
std::vector<size_t> JournalledSegments(const std::filesystem::path& stagingFolder);

// The names in a folder, sorted; with `recursive`, the paths below it relative to it. A finished
// video's hidden source companion (what a file system without extended attributes keeps instead)
// goes with its video and is left out, as a .part's companion goes with the .part.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder, bool recursive = false);

class HttpDownloadTest : public testing::Test {
 protected:
  HttpDownloadTest();

  LessonVideo Lesson(const std::string& path, int number = 1,
                     const std::string& utf8Title = "序曲") const;
  // Downloads with a fresh fetcher of `fetcherSettings_` into `folder` (folder_ by default).
  LessonProgress Download(const LessonVideo& lesson);
  LessonProgress Download(const LessonVideo& lesson, const std::filesystem::path& folder);
  // The lesson is done, its file is an MP4 of H.264 and AAC lasting `seconds` that decodes
  // without an error, and it lies in `folder` alone.
  void ExpectPlayableMp4(const LessonProgress& progress, double seconds,
                         const std::filesystem::path& folder);
  void ExpectPlayableMp4(const LessonProgress& progress, double seconds) {
    ExpectPlayableMp4(progress, seconds, folder_.Path());
  }
  // The staging folder of lesson 1 "序曲" in `folder`.
  std::filesystem::path StagingFolder(const std::filesystem::path& folder) const;

  TempDirectory folder_;
  ScriptedSite site_{SharedTestMedia()};
  HttpFetcherSettings fetcherSettings_;
  DownloadSettings settings_;
  DownloadCancel cancel_;
  RecordingObserver observer_;
};

}  // namespace ch
