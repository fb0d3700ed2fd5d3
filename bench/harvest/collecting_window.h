// A stand-in for the main window that keeps every lesson it is handed, so that a harvest can be
// timed without any GUI in the way.
#pragma once

#include <string>
#include <vector>

#include "harvest/harvest.h"

namespace ch {

class CollectingWindow : public HarvestWindow {
 public:
  explicit CollectingWindow(std::string courseAddress);

  Text ReadCourseAddress() override;
  void AddLesson(const Lesson& lesson) override;

  const std::vector<Lesson>& Lessons() const { return lessons_; }
  void Clear() { lessons_.clear(); }

 private:
  std::string courseAddress_;
  std::vector<Lesson> lessons_;
};

}  // namespace ch
