// One run's hold on a lesson: the lesson's hidden staging folder ".<final name>.staging", made
// when missing and locked with flock, so that two runs on one folder never work on the same
// lesson at once. The lock ends with its holder, or with the process, whatever ends it.
#pragma once

#include <string>

#include "download/result.h"
#include "folder.h"

namespace ch {

class LessonLock {
 public:
  // Locks the staging folder of the lesson whose file is `finalName`; fails as unavailable,
  // "... is in use by another run", while another run holds it.
  static Result<LessonLock> Take(const Folder& folder, const std::string& finalName);

  const Folder& Staging() const { return staging_; }
  // Removes the staging folder with what it holds, while still holding the lock.
  Status RemoveStaging();
  // Removes the staging folder when it holds nothing, as after a plain file or a failure before
  // anything was staged.
  void RemoveStagingIfEmpty();

 private:
  LessonLock(const Folder& folder, std::string name, Folder staging)
      : folder_(&folder), name_(std::move(name)), staging_(std::move(staging)) {}

  const Folder* folder_;
  std::string name_;
  Folder staging_;
};

// ".<final name>.staging".
std::string StagingNameFor(const std::string& finalName);

}  // namespace ch
