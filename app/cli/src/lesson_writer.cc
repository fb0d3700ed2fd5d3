/*
 * Maps format names to OutputFormat values and builds the matching LessonWriter over a stream the
 * caller owns.
 */
#include "cli/lesson_writer.h"

#include "lesson_writers.h"

namespace ch {

std::optional<OutputFormat> OutputFormatNamed(std::string_view name) {
  // An exact, case-sensitive comparison: "TSV" gives nullopt.
  if (name == "tsv") {
    return OutputFormat::kTsv;
  }
  if (name == "jsonl") {
    return OutputFormat::kJsonLines;
  }
  if (name == "csv") {
    return OutputFormat::kCsv;
  }
  if (name == "m3u") {
    return OutputFormat::kM3u;
  }
  return std::nullopt;
}

std::unique_ptr<LessonWriter> MakeLessonWriter(OutputFormat format, std::ostream& out) {
  switch (format) {
    case OutputFormat::kJsonLines:
      return std::make_unique<JsonLinesWriter>(out);
    case OutputFormat::kCsv:
      return std::make_unique<CsvWriter>(out);
    case OutputFormat::kM3u:
      return std::make_unique<M3uWriter>(out);
    // kTsv breaks out so the fallback after the switch serves it and any value outside the enum.
    case OutputFormat::kTsv:
      break;
  }
  return std::make_unique<TsvWriter>(out);
}

}  // namespace ch
