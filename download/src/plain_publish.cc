/*
 * Turns a complete .part into the lesson's final file. It reads the .part's size and probes it
 * with libavformat, then either refuses it (empty or unreadable as media), publishes it as it is
 * (an MP4), remuxes it into an MP4 through WriteAndPublish, or keeps it under its own extension
 * when the remux fails for any reason other than a cancel or a local I/O error. The .part goes
 * with its notes whenever the lesson is refused, after a remux is published, or when the chosen
 * final name already exists.
 */
#include "plain_publish.h"

#include <unistd.h>

#include "file_notes.h"
#include "lesson_file_identity.h"
#include "media_check.h"
#include "mp4_remux.h"
#include "plain_download.h"

namespace ch {
namespace {

// At most this many leading bytes of a refused .part go into the message that describes it.
constexpr size_t kDescribedBytes = 512;

// Keeps the media file under its own extension, since it cannot become an MP4.
Status KeepAsItIs(LessonRun& run, const std::string& partName,
                  const std::string& containerExtension) {
  // The extension comes from the probed container first, then from the lesson's address, and is
  // "bin" when neither gives one.
  std::string extension = containerExtension;
  if (extension.empty()) {
    extension = UrlExtension(run.lesson.address);
  }
  if (extension.empty()) {
    extension = "bin";
  }
  Result<FinalName> chosen = ChooseFinalName(run.folder, run.lesson.number, run.lesson.title,
                                             run.lesson.address, extension);
  if (!chosen) {
    return chosen.Error();
  }
  run.finalName = chosen.Value().name;
  // A file already sits under the chosen name, so the .part is dropped and the lesson ends as done
  // without publishing anything.
  if (chosen.Value().alreadyThere) {
    RemoveWithNotes(run.folder, partName);
    return Done{};
  }
  return PublishLessonFile(run, partName);
}

// The first bytes of the .part, for the message that refuses it.
std::string FirstBytes(const Folder& folder, const std::string& partName) {
  Result<FileDescriptor> part = folder.OpenToRead(partName);
  if (!part) {
    return "";
  }
  char bytes[kDescribedBytes];
  // pread at offset 0 does not move the descriptor's position. A short read still yields what
  // came, and an error or an empty file yields "".
  const ssize_t got = pread(part.Value().Get(), bytes, sizeof bytes, 0);
  return got > 0 ? std::string(bytes, static_cast<size_t>(got)) : "";
}

Status RefuseNonMedia(LessonRun& run, const std::string& partName, uint64_t size) {
  const std::string description = DescribeNonMedia(FirstBytes(run.folder, partName), size);
  // The .part and its notes are removed before the failure is returned, so a refused body leaves
  // nothing behind.
  RemoveWithNotes(run.folder, partName);
  return RefusedError(run.lesson.address + " gave no video but " + description);
}

// Remuxes the .part into an MP4 and publishes that.
Status RemuxAndPublish(LessonRun& run, FolderFiles& files, const std::string& partName) {
  Status published = WriteAndPublish(
      run, [&](FileWriter& output) { return RemuxToMp4(files, MediaSource::kFile, output); });
  // The .part is removed only after a remux was published; when the remux fails, it stays for
  // KeepAsItIs.
  if (published) {
    RemoveWithNotes(run.folder, partName);
  }
  return published;
}

}  // namespace

Status FinishPlain(LessonRun& run, const std::string& partName) {
  Result<std::optional<EntryFacts>> facts = run.folder.Look(partName);
  if (!facts) {
    return facts.Error();
  }
  // A .part that Look does not find counts as size 0 and is refused as an empty body.
  const uint64_t size = facts.Value() ? facts.Value()->size : 0;
  if (size == 0) {
    RemoveWithNotes(run.folder, partName);
    return RefusedError(run.lesson.address + " gave an empty body");
  }
  FolderFiles files(run.folder, {{partName}}, &run.cancel);
  const ProbedContainer probed = ProbeContainer(files, MediaSource::kFile);
  // A probe cut short by a cancel must end as kCancelled, not be reported as a body that is no
  // media.
  if (run.cancel.IsCancelled()) {
    return CancelledError();
  }
  if (!probed.readable) {
    return RefuseNonMedia(run, partName, size);
  }
  if (probed.isMp4) {
    return PublishLessonFile(run, partName);
  }
  Status remuxed = RemuxAndPublish(run, files, partName);
  // Cancels and local I/O failures pass straight up; any other remux failure falls back to keeping
  // the file in its own container.
  if (remuxed || remuxed.Is(FailureCode::kCancelled) || remuxed.Is(FailureCode::kLocalIo)) {
    return remuxed;
  }
  return KeepAsItIs(run, partName, probed.extension);
}

}  // namespace ch
