// One piece of an HLS lesson on its way into the staging folder: its bytes decrypted as they
// arrive (when a key applies) and written to the piece's temporary file.
#pragma once

#include <optional>
#include <string>

#include "aes_cbc_decryptor.h"
#include "checked_sink.h"
#include "lesson_run.h"
#include "segment_staging.h"

namespace ch {

struct PieceJob {
  Piece piece;
  std::string url;
  std::optional<FetchOrder::Range> range;
  int32_t keyIndex = -1;             // into MediaPlaylist::keys; -1: not encrypted
  const std::string* key = nullptr;  // the 16 key bytes of `keyIndex`, once fetched
  AesIv iv{};
  int32_t initIndex = -1;  // a segment's initialisation section; -1: none
};

class PieceSink : public CheckedSink {
 public:
  PieceSink(LessonRun& run, const SegmentStaging& staging, const PieceJob& job, uint64_t mostBytes);

  // After End() succeeded: the piece's file with every byte in it.
  FileWriter TakeFile() { return std::move(*file_); }
  // Removes what a failed transfer wrote.
  void Discard();

 protected:
  Status Open(const Accepted& answer) override;
  Status Take(std::string_view bytes) override;
  Status Finish() override;

 private:
  const SegmentStaging& staging_;
  const PieceJob& job_;
  std::optional<Aes128CbcDecryptor> decryptor_;
  std::optional<FileWriter> file_;
  std::string plain_;
};

}  // namespace ch
