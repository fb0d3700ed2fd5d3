// The command line's output formats, one lesson at a time, in UTF-8.
//
// tsv:   number, title, address, tab-separated, one lesson per line; fields escaped as
//        EscapeTsvField does, so a lesson is always exactly one line of three fields.
// jsonl: one JSON object per lesson and line: number, title, address, lessonPage, and problem
//        (a text, or null).
// csv:   RFC 4180: a header row "number,title,address,lessonPage,problem", then one record per
//        lesson, lines ended by CR LF, fields quoted when they hold a comma, a quote or a line
//        break; control bytes other than line breaks and tabs written as "\xHH".
// m3u:   an extended M3U playlist: "#EXTM3U", then per lesson "#EXTINF:-1,第N课 title" and its
//        address; a lesson without an address is left out. M3U has no escapes: titles and
//        addresses are written as they are, but each control byte becomes a space.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "cli/lesson_record.h"

namespace ch {

enum class OutputFormat { kTsv, kJsonLines, kCsv, kM3u };

// "tsv", "jsonl", "csv", "m3u"; nullopt for any other name.
std::optional<OutputFormat> OutputFormatNamed(std::string_view name);

class LessonWriter {
 public:
  virtual ~LessonWriter() = default;
  // Writes what comes before the first lesson (a header or a playlist tag), if anything.
  virtual void Begin() {}
  // Writes one lesson; false when the format leaves it out.
  virtual bool Write(const LessonRecord& lesson) = 0;
};

// A writer of `format` onto `out`, which must outlive it.
std::unique_ptr<LessonWriter> MakeLessonWriter(OutputFormat format, std::ostream& out);

}  // namespace ch
