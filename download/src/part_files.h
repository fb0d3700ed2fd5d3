// The files of a video to be remuxed, part by part. A part is a list of files whose concatenation
// is one stream (MPEG-TS segments; or an fMP4 initialisation section and its media segments);
// parts are separate timelines, one after another, as after EXT-X-DISCONTINUITY.
//
// Files may still be coming while they are read: a download hands its staged segments over one
// by one, and the reading waits for each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "download/download_cancel.h"
#include "download/result.h"
#include "file_writing.h"
#include "folder.h"

namespace ch {

class PartFiles {
 public:
  virtual ~PartFiles() = default;

  virtual size_t PartCount() const = 0;
  virtual size_t FileCount(size_t part) const = 0;
  // The complete file, opened to read.
  virtual Result<FileDescriptor> OpenFile(size_t part, size_t file) const = 0;
  // The size of a complete file, waiting while it is still coming; null when it will not come
  // (its download failed or was cancelled), which fails the reading.
  virtual std::optional<int64_t> AwaitSize(size_t part, size_t file) = 0;
  // Every file of the part is complete now. While some are still coming, the part is read front
  // to back as from a pipe, and its total size is not known.
  virtual bool Complete(size_t part) const = 0;
  // The reading is to stop at once (a cancel).
  virtual bool Stopped() const { return false; }
};

// Files of one open folder that are all there, by name, read until `cancel` (when given) comes.
class FolderFiles : public PartFiles {
 public:
  FolderFiles(const Folder& folder, std::vector<std::vector<std::string>> parts,
              const DownloadCancel* cancel = nullptr)
      : folder_(folder), parts_(std::move(parts)), cancel_(cancel) {}

  size_t PartCount() const override { return parts_.size(); }
  size_t FileCount(size_t part) const override { return parts_[part].size(); }
  Result<FileDescriptor> OpenFile(size_t part, size_t file) const override {
    return folder_.OpenToRead(parts_[part][file]);
  }
  std::optional<int64_t> AwaitSize(size_t part, size_t file) override;
  bool Complete(size_t) const override { return true; }
  bool Stopped() const override { return cancel_ != nullptr && cancel_->IsCancelled(); }

 private:
  const Folder& folder_;
  std::vector<std::vector<std::string>> parts_;
  const DownloadCancel* cancel_;
};

}  // namespace ch
