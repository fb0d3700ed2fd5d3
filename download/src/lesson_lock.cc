#include "lesson_lock.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "download/lesson_file_name.h"

namespace ch {
namespace {

constexpr int kMostTries = 10;

// The locked folder is still the one that has the name: a run that removed it after we opened
// it and before we locked it leaves us holding a folder nobody else can find.
bool StillNamed(const Folder& folder, const std::string& name, const Folder& staging) {
  struct stat held {};
  Result<std::optional<EntryFacts>> named = folder.Look(name);
  return fstat(staging.Descriptor(), &held) == 0 && named && named.Value() &&
         named.Value()->device == held.st_dev && named.Value()->inode == held.st_ino;
}

}  // namespace

std::string StagingNameFor(const std::string& finalName) {
  return DerivedFileName(".", finalName, ".staging");
}

Result<LessonLock> LessonLock::Take(const Folder& folder, const std::string& finalName) {
  const std::string name = StagingNameFor(finalName);
  for (int tries = 0; tries < kMostTries; ++tries) {
    Result<Folder> staging = folder.OpenSubfolder(name, true);
    if (!staging && tries == 0) {
      // A link or a file at the lesson's own hidden name is nothing of ours: it goes, unfollowed.
      Result<std::optional<EntryFacts>> there = folder.Look(name);
      if (there && there.Value() && there.Value()->kind != EntryFacts::Kind::kFolder &&
          folder.Remove(name)) {
        continue;
      }
    }
    if (!staging) {
      return staging.Error();
    }
    if (flock(staging.Value().Descriptor(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        return UnavailableError(folder.PathOf(finalName).string() + " is in use by another run");
      }
      return LocalIoError("cannot lock " + staging.Value().Path().string() + ": " +
                          std::strerror(errno));
    }
    if (StillNamed(folder, name, staging.Value())) {
      return LessonLock(folder, name, std::move(staging.Value()));
    }
  }
  return UnavailableError(folder.PathOf(finalName).string() + " is in use by another run");
}

Status LessonLock::RemoveStaging() {
  if (Status removed = folder_->RemoveFolder(name_); !removed) {
    return removed;
  }
  return folder_->Sync();
}

void LessonLock::RemoveStagingIfEmpty() {
  Result<std::vector<std::string>> names = staging_.Names();
  if (names && names.Value().empty()) {
    static_cast<void>(RemoveStaging());  // what cannot be removed is left for a later run
  }
}

}  // namespace ch
