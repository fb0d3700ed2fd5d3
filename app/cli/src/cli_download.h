// The command line's download of the harvested lessons' videos.
#pragma once

#include <vector>

#include "cli/cli_options.h"
#include "download/download_cancel.h"
#include "harvest/lesson.h"

namespace ch {

struct DownloadRunResult {
  int failed = 0;  // lessons not on disk at the end, those without a video address included
  bool interrupted = false;
};

// Downloads `lessons` into options.downloadFolder (made when missing) in list order, each
// lesson's segments several at a time, showing progress on standard error unless options.quiet;
// `cancel` stops it, keeping what can be resumed.
DownloadRunResult DownloadHarvestedLessons(const std::vector<Lesson>& lessons,
                                           const CliOptions& options, const DownloadCancel& cancel);

}  // namespace ch
