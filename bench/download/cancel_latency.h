// How soon a cancel ends a download: the seconds from the cancel to DownloadLesson's return,
// (a) as the last segments of an HLS lesson arrive, when many pieces wait for their sync, and
// (b) in the remux of a lesson whose pieces are (nearly) all staged.
#pragma once

#include <string>

#include "temp_directory.h"

namespace ch {

struct CancelLatency {
  double lastSegments = 0;  // medians of the rounds
  double remux = 0;
};

// `playlist`: the address of an HLS lesson of about 100 MB.
CancelLatency MeasureCancelLatency(const std::string& playlist, const TempDirectory& directory,
                                   int rounds);

}  // namespace ch
