// The writer of each output format.
#pragma once

#include "cli/lesson_writer.h"

namespace ch {

// Shared base that holds the stream by reference: the writer neither owns nor flushes it, and the
// stream must outlive the writer.
class StreamWriter : public LessonWriter {
 public:
  explicit StreamWriter(std::ostream& out) : out_(out) {}

 protected:
  std::ostream& out_;
};

// TsvWriter and JsonLinesWriter keep the empty Begin, since neither format has a header.
class TsvWriter : public StreamWriter {
 public:
  using StreamWriter::StreamWriter;
  bool Write(const LessonRecord& lesson) override;
};

class JsonLinesWriter : public StreamWriter {
 public:
  using StreamWriter::StreamWriter;
  bool Write(const LessonRecord& lesson) override;
};

class CsvWriter : public StreamWriter {
 public:
  using StreamWriter::StreamWriter;
  void Begin() override;
  bool Write(const LessonRecord& lesson) override;
};

// Write returns false for a lesson without an address, which PrintingWindow then reports on the
// problems stream.
class M3uWriter : public StreamWriter {
 public:
  using StreamWriter::StreamWriter;
  void Begin() override;
  bool Write(const LessonRecord& lesson) override;
};

}  // namespace ch
