/*
 * Keeps the course address it was built with, and appends every lesson it is handed in arrival
 * order for later inspection.
 */
#include "collecting_window.h"

#include <utility>

namespace ch {

CollectingWindow::CollectingWindow(std::string courseAddress)
    : courseAddress_(std::move(courseAddress)) {}

Text CollectingWindow::ReadCourseAddress() {
  return Text(courseAddress_);
}

void CollectingWindow::AddLesson(const Lesson& lesson) {
  lessons_.push_back(lesson);
}

}  // namespace ch
