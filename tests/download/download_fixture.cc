/*
 * Builds what download_fixture.h declares: test media generated once, an observer that records
 * reports under a mutex, helpers that read the staging journal and write the source and resume
 * notes kept beside files, a folder listing that hides those companions, and HttpDownloadTest's
 * download and check steps. Download makes a fresh fetcher from fetcherSettings_ on each call and
 * hands the same cancel_ to the fetcher and to DownloadLesson, so cancelling stops both.
 */
#include "download_fixture.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "download/lesson_file_name.h"
#include "file_notes.h"
#include "media_site.h"
#include "test_media.h"
#include "text/gbk_codec.h"

namespace ch {
namespace {

class MediaFolder {
 public:
  MediaFolder() {
    const std::filesystem::path root = folder_.Path();
    TestMediaRecipe small;
    small.width = 160;
    small.height = 90;
    TestMediaRecipe longer = small;
    longer.seconds = 20;
    // The steps short-circuit at the first failure, which is recorded without ending the program,
    // so tests that use the media fail on their own.
    if (!MakeTsHls(root / "ts") || !MakeTsHls(root / "long", 1, longer) ||
        !MakeMediaFile(root / "plain.mp4")) {
      ADD_FAILURE() << "ffmpeg could not make the test media";
    }
    EncryptHls(root / "ts");
  }
  const std::filesystem::path& Root() const { return folder_.Path(); }

 private:
  TempDirectory folder_;
};

}  // namespace

const std::filesystem::path& SharedTestMedia() {
  // A function-local static: the media is made on first use, once even if several threads ask at
  // the same time, and every test shares it until the program ends.
  static const MediaFolder media;
  return media.Root();
}

void RecordingObserver::LessonChanged(const LessonProgress& progress) {
  // The action is copied under the lock and run after it is released, so it may call back into the
  // observer (Lessons, LastOf, OnLessonChange) without deadlocking on the non-recursive mutex.
  std::function<void(const LessonProgress&)> action;
  {
    std::lock_guard lock(mutex_);
    lessons_.push_back(progress);
    action = action_;
  }
  if (action) {
    action(progress);
  }
}

void RecordingObserver::BatchChanged(const BatchProgress& progress) {
  std::lock_guard lock(mutex_);
  batches_.push_back(progress);
}

std::vector<LessonProgress> RecordingObserver::Lessons() const {
  std::lock_guard lock(mutex_);
  return lessons_;
}

std::vector<BatchProgress> RecordingObserver::Batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

LessonProgress RecordingObserver::LastOf(int number) const {
  std::lock_guard lock(mutex_);
  // Searched from the newest report backwards; a lesson never reported yields a
  // default-constructed LessonProgress.
  for (auto it = lessons_.rbegin(); it != lessons_.rend(); ++it) {
    if (it->number == number) {
      return *it;
    }
  }
  return {};
}

void RecordingObserver::OnLessonChange(std::function<void(const LessonProgress&)> action) {
  std::lock_guard lock(mutex_);
  action_ = std::move(action);
}

std::vector<size_t> JournalledSegments(const std::filesystem::path& stagingFolder) {
  std::ifstream journal(stagingFolder / "journal");
  std::vector<size_t> segments;
  std::string line;
  while (std::getline(journal, line)) {
    std::istringstream words(line);
    std::string kind;
    size_t index = 0;
    // Only lines starting with the word "segment" and an index count; other kinds and unreadable
    // lines are skipped. A missing journal gives an empty list, and duplicates are kept.
    if (words >> kind >> index && kind == "segment") {
      segments.push_back(index);
    }
  }
  std::sort(segments.begin(), segments.end());
  return segments;
}

std::optional<std::string> SourceNoteOf(const std::filesystem::path& file) {
  Result<Folder> folder = Folder::Open(file.parent_path());
  // A folder that cannot be opened reads as no note, just as an absent note does.
  return folder ? ReadNote(folder.Value(), file.filename().string(), kSourceNote) : std::nullopt;
}

bool NoteSource(const std::filesystem::path& file, const std::string& source) {
  Result<Folder> folder = Folder::Open(file.parent_path());
  return folder && WriteNote(folder.Value(), file.filename().string(), kSourceNote, source).Ok();
}

bool NoteResume(const std::filesystem::path& part, const std::string& note) {
  Result<Folder> folder = Folder::Open(part.parent_path());
  return folder && WriteNote(folder.Value(), part.filename().string(), kResumeNote, note).Ok();
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder, bool recursive) {
  std::vector<std::filesystem::path> paths;
  if (recursive) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      paths.push_back(entry.path());
    }
  } else {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      paths.push_back(entry.path());
    }
  }
  // Companion names are derived from every entry, not just videos, and any entry equal to one of
  // them is hidden.
  std::set<std::filesystem::path> companions;
  for (const std::filesystem::path& path : paths) {
    for (const char* note : {".source", ".resume"}) {
      companions.insert(path.parent_path() / DerivedFileName(".", path.filename().string(), note));
    }
  }
  std::vector<std::string> names;
  for (const std::filesystem::path& path : paths) {
    if (!companions.contains(path)) {
      names.push_back(recursive ? path.lexically_relative(folder).string()
                                : path.filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

HttpDownloadTest::HttpDownloadTest() {
  // Retries come at once: the tests are about whether they come, not when.
  settings_.retry.firstPauseSeconds = 0.01;
}

LessonVideo HttpDownloadTest::Lesson(const std::string& path, int number,
                                     const std::string& utf8Title) const {
  // The title is converted from UTF-8 to GBK before it goes into the LessonVideo; the address is
  // the scripted site's URL for path.
  return LessonVideo{number, Utf8ToGbk(utf8Title), site_.Url(path), kLessonPage};
}

LessonProgress HttpDownloadTest::Download(const LessonVideo& lesson) {
  return Download(lesson, folder_.Path());
}

LessonProgress HttpDownloadTest::Download(const LessonVideo& lesson,
                                          const std::filesystem::path& folder) {
  // A new fetcher per call, so fetcherSettings_ changed between downloads in one test takes
  // effect.
  const std::unique_ptr<SegmentFetcher> fetcher = MakeHttpFetcher(fetcherSettings_, cancel_);
  return DownloadLesson(lesson, folder, settings_, *fetcher, observer_, cancel_);
}

void HttpDownloadTest::ExpectPlayableMp4(const LessonProgress& progress, double seconds,
                                         const std::filesystem::path& folder) {
  ASSERT_EQ(progress.state, LessonState::kDone) << progress.failure;
  EXPECT_EQ(progress.file.parent_path(), folder);
  const MediaReport report = ProbeMedia(progress.file);
  EXPECT_EQ(report.majorBrand, "isom");
  EXPECT_EQ(report.codecs, (std::vector<std::string>{"h264", "aac"}));
  EXPECT_NEAR(report.duration, seconds, 0.35);
  EXPECT_TRUE(DecodesCleanly(progress.file));
  // The folder must hold the video alone, apart from its hidden companion, so no staging folder or
  // .part may be left behind.
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{progress.file.filename().string()});
}

std::filesystem::path HttpDownloadTest::StagingFolder(const std::filesystem::path& folder) const {
  // Written out rather than derived, so a change in how lesson files or their staging folders are
  // named fails the tests that use it.
  return folder / ".第1课 序曲.mp4.staging";
}

}  // namespace ch
