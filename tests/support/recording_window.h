// A window double that reads a fixed address and records the lessons the harvest hands it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "harvest/harvest.h"

namespace ch {

class RecordingWindow : public HarvestWindow {
 public:
  explicit RecordingWindow(std::string address) : address_(std::move(address)) {}

  Text ReadCourseAddress() override {
    std::lock_guard lock(mutex_);
    return Text(address_);
  }
  void AddLesson(const Lesson& lesson) override {
    std::lock_guard lock(mutex_);
    lessons_.push_back(lesson);
  }
  void SetAddress(std::string address) {
    std::lock_guard lock(mutex_);
    address_ = std::move(address);
  }
  std::vector<Lesson> Lessons() const {
    std::lock_guard lock(mutex_);
    return lessons_;
  }

 private:
  mutable std::mutex mutex_;
  std::string address_;
  std::vector<Lesson> lessons_;
};

}  // namespace ch
