/*
 * Renders download progress on standard error. LessonChanged ignores waiting events, redraws a
 * single line in place for downloading events on a terminal, and prints an end line for every
 * other state. ProgressLine builds both kinds of line from a lesson's label, byte counts, speed
 * and time left, with ByteCount and Duration formatting the numbers. Redraw and PrintEnd share
 * lineOpen_ and lastRedraw_, so an end line overwrites the open progress line.
 */
#include "progress_printer.h"

#include <cmath>
#include <cstdio>

#include "cli/control_escape.h"

namespace ch {
namespace {

// A terminal shows at most this many redraws a second; more would only cost time.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// Clears from the cursor to the end of the line.
constexpr char kClearToEnd[] = "\x1b[K";

std::string Fixed(double value, int decimals) {
  char text[32];
  // "%.*f" takes its precision from decimals.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string EndLine(const std::string& label, const LessonProgress& progress) {
  switch (progress.state) {
    case LessonState::kDone:
      return label + ": done, " + progress.file.string();
    case LessonState::kAlreadyThere:
      return label + ": already there, " + progress.file.string();
    case LessonState::kFailed:
      return label + ": failed: " + progress.failure;
    case LessonState::kCancelled:
      return label + ": cancelled";
    default:
      return label;
  }
}

}  // namespace

std::string ByteCount(double bytes) {
  if (bytes >= 1024.0 * 1024 * 1024) {
    // Binary units: 1,572,864 bytes give "1.5 MB", and 1,500 bytes give "1 KB" because KB shows no
    // decimals.
    return Fixed(bytes / (1024.0 * 1024 * 1024), 2) + " GB";
  }
  if (bytes >= 1024.0 * 1024) {
    return Fixed(bytes / (1024.0 * 1024), 1) + " MB";
  }
  if (bytes >= 1024.0) {
    return Fixed(bytes / 1024.0, 0) + " KB";
  }
  return Fixed(bytes, 0) + " B";
}

std::string Duration(double seconds) {
  // Negative seconds become 0 and fractions round: 59.6 gives "1:00", 3725 gives "1:02:05".
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

std::string ProgressLine(const std::string& label, const LessonProgress& progress) {
  if (progress.state != LessonState::kDownloading && progress.state != LessonState::kWaiting) {
    // End lines are escaped too, since a title or failure text can hold control bytes.
    return EscapeTsvField(EndLine(label, progress));
  }
  std::string line = EscapeTsvField(label);
  // An unknown or zero size shows only the bytes done; otherwise 3 MB of 12 MB reads "25%  3.0 MB
  // of 12.0 MB", with the share capped at 100.
  if (progress.bytesExpected && *progress.bytesExpected > 0) {
    const double share = 100.0 * progress.bytesDone / *progress.bytesExpected;
    line += "  " + Fixed(std::min(share, 100.0), 0) + "%  " + ByteCount(progress.bytesDone) +
            " of " + ByteCount(*progress.bytesExpected);
  } else {
    line += "  " + ByteCount(progress.bytesDone);
  }
  if (progress.bytesPerSecond > 0) {
    line += "  " + ByteCount(progress.bytesPerSecond) + "/s";
  }
  if (progress.secondsLeft) {
    line += "  " + Duration(*progress.secondsLeft) + " left";
  }
  return line;
}

ProgressPrinter::ProgressPrinter(std::ostream& out, std::map<int, std::string> labels, bool redraw)
    : out_(out), labels_(std::move(labels)), redraw_(redraw) {}

void ProgressPrinter::LessonChanged(const LessonProgress& progress) {
  switch (progress.state) {
    case LessonState::kWaiting:
      return;
    case LessonState::kDownloading:
      if (redraw_) {
        Redraw(progress);
      }
      return;
    default:
      PrintEnd(progress);
  }
}

void ProgressPrinter::Redraw(const LessonProgress& progress) {
  const auto now = std::chrono::steady_clock::now();
  // The first redraw always happens; after that, at most one every 100 ms across all lessons.
  if (lineOpen_ && now - lastRedraw_ < kRedrawInterval) {
    return;
  }
  lastRedraw_ = now;
  lineOpen_ = true;
  // operator[] gives an empty label for a number missing from the map.
  out_ << '\r' << ProgressLine(labels_[progress.number], progress) << kClearToEnd << std::flush;
}

void ProgressPrinter::PrintEnd(const LessonProgress& progress) {
  // Back to the line start so the end line replaces the progress line; the clear escape is added
  // only in redraw mode, where a terminal will act on it.
  if (lineOpen_) {
    out_ << '\r';
  }
  out_ << ProgressLine(labels_[progress.number], progress) << (redraw_ ? kClearToEnd : "") << '\n'
       << std::flush;
  // Closing the line lets the next redraw start a fresh line at once, without waiting out the
  // interval.
  lineOpen_ = false;
}

}  // namespace ch
