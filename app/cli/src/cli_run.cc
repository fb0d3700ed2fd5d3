/*
 * Drives one command-line run: RunCli blocks the signals and parses the options, then Run sets up
 * cancelling, the output, the writer and a PrintingWindow, harvests, commits the output and
 * optionally downloads. The InterruptWatch callback cancels both the harvest's CancelSwitch and
 * the DownloadCancel, so one Ctrl+C stops whichever stage is running. The output is committed only
 * after the harvest found lessons and was not interrupted, and the download starts only after that
 * commit.
 */
#include "cli/cli_run.h"

#include <iostream>
#include <memory>
#include <optional>

#include "cli/atomic_output_file.h"
#include "cli/cli_options.h"
#include "cli/control_escape.h"
#include "cli_download.h"
#include "http/cancel_switch.h"
#include "http/page_access.h"
#include "interrupt_watch.h"
#include "printing_window.h"
#include "text/gbk_codec.h"

namespace ch {
namespace {

// Where the lessons go: standard output, or a file that appears only when the run succeeds.
class Output {
 public:
  // With no path nothing is opened, and every member works on standard output.
  explicit Output(const std::string& path) {
    if (!path.empty()) {
      file_.emplace(path);
    }
  }
  bool Ok() const { return !file_ || file_->Ok(); }
  std::string Error() const { return file_ ? file_->Error() : ""; }
  std::ostream& Stream() { return file_ ? file_->Stream() : std::cout; }
  // Standard output has nothing to commit, so it always counts as success.
  bool Commit() { return !file_ || file_->Commit(); }

 private:
  std::optional<AtomicOutputFile> file_;
};

int ExitCodeOf(const PrintingWindow& window, bool downloadsFailed) {
  // For example, every lesson has an address but one download failed: exit code 3.
  return window.LessonsWithoutAddress() > 0 || downloadsFailed ? kExitSomeLessonsLack
                                                               : kExitAllLessons;
}

int Run(const CliOptions& options) {
  InitializePageAccess();
  CancelSwitch cancel;
  DownloadCancel downloadCancel;
  // Runs on the watcher's thread at the first signal and cancels both stages.
  const InterruptWatch interrupts([cancel, downloadCancel]() mutable {
    cancel.Cancel();
    downloadCancel.Cancel();
  });
  const ScopedCancelBinding binding(cancel);

  // Created before the harvest, so a folder that cannot be written ends the run before any page is
  // fetched.
  Output output(options.outputPath);
  if (!output.Ok()) {
    std::cerr << "course-harvest-cli: " << EscapeTsvField(output.Error()) << '\n';
    return kExitNoLessons;
  }
  std::ostream* problems = options.quiet ? nullptr : &std::cerr;
  std::unique_ptr<LessonWriter> writer = MakeLessonWriter(options.format, output.Stream());
  writer->Begin();
  // The URL is converted to GBK as PrintingWindow expects, and lessons are kept only when a
  // download follows.
  PrintingWindow window(Text(Utf8ToGbk(options.url)), *writer, output.Stream(), problems,
                        !options.downloadFolder.empty());
  RegexObject linkMatcher;
  HarvestOptions harvestOptions;
  harvestOptions.jobs = options.jobs;
  harvestOptions.proxy = Text(options.proxy);
  const HarvestReport report = HarvestCourses(window, linkMatcher, harvestOptions);
  // Checked before the lesson count, so an interrupted run returns 130 even when some lessons were
  // written; returning destroys Output, whose file removes its temporary copy.
  if (interrupts.Interrupted()) {
    std::cerr << "course-harvest-cli: interrupted\n";
    return kExitInterrupted;
  }
  if (window.LessonCount() == 0) {
    std::cerr << "course-harvest-cli: no lessons found at " << EscapeTsvField(options.url) << ": "
              << EscapeTsvField(DescribeRunProblem(report.problem, options.url)) << '\n';
    return kExitNoLessons;
  }
  // Committed before the download, so the list file is in place even if the download fails or is
  // interrupted.
  if (!output.Commit()) {
    std::cerr << "course-harvest-cli: " << EscapeTsvField(output.Error()) << '\n';
    return kExitNoLessons;
  }
  bool downloadsFailed = false;
  if (!options.downloadFolder.empty()) {
    const DownloadRunResult downloaded =
        DownloadHarvestedLessons(window.Lessons(), options, downloadCancel);
    if (downloaded.interrupted || interrupts.Interrupted()) {
      std::cerr << "course-harvest-cli: interrupted; run again to resume\n";
      return kExitInterrupted;
    }
    downloadsFailed = downloaded.failed > 0;
  }
  return ExitCodeOf(window, downloadsFailed);
}

}  // namespace

int RunCli(int argc, char** argv) {
  // Called before any thread exists, so every later thread inherits the mask and only
  // InterruptWatch's sigtimedwait takes SIGINT and SIGTERM.
  BlockInterruptSignals();
  auto parsed = ParseCliOptions(argc, argv, std::cout, std::cerr);
  if (const int* exitCode = std::get_if<int>(&parsed)) {
    return *exitCode;
  }
  return Run(std::get<CliOptions>(parsed));
}

}  // namespace ch
