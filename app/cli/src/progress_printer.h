// Download progress on standard error: on a terminal one line for the lesson under way, redrawn
// in place, and a line for each lesson as it ends; elsewhere only the line for each lesson's end.
#pragma once

#include <chrono>
#include <map>
#include <ostream>
#include <string>

#include "download/download_progress.h"

namespace ch {

class ProgressPrinter : public DownloadObserver {
 public:
  // `labels`: "第N课 title" in UTF-8 by lesson number. `redraw`: standard error is a terminal.
  ProgressPrinter(std::ostream& out, std::map<int, std::string> labels, bool redraw);

  void LessonChanged(const LessonProgress& progress) override;

 private:
  void Redraw(const LessonProgress& progress);
  void PrintEnd(const LessonProgress& progress);

  std::ostream& out_;
  std::map<int, std::string> labels_;
  bool redraw_;
  bool lineOpen_ = false;
  std::chrono::steady_clock::time_point lastRedraw_{};
};

// "12.3 MB", "512 KB", "80 B".
std::string ByteCount(double bytes);
// "1:05", "12:00:03".
std::string Duration(double seconds);
// The line for a lesson's progress or end, without a line break: "第3课 title  45%  12.3 MB of
// 34.0 MB  2.1 MB/s  0:11 left", "第3课 title: done, videos/第3课 title.mp4", ...
std::string ProgressLine(const std::string& label, const LessonProgress& progress);

}  // namespace ch
