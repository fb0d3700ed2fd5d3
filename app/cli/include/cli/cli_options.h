// The command line of course-harvest-cli.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "cli/lesson_writer.h"

namespace ch {

inline constexpr int kExitAllLessons = 0;
inline constexpr int kExitNoLessons = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSomeLessonsLack = 3;
// Ctrl+C or SIGTERM; the shells' code for a run ended by SIGINT.
inline constexpr int kExitInterrupted = 130;

struct CliOptions {
  std::string url;
  OutputFormat format = OutputFormat::kTsv;
  // Empty: standard output.
  std::string outputPath;
  int jobs = 1;
  // "host:port", or empty for a direct connection.
  std::string proxy;
  bool quiet = false;
  // Where to download the lessons' videos; empty: no download.
  std::string downloadFolder;
};

// The options, or the exit code to end with at once: 0 after --help or --version (printed on
// `out`), kExitUsage after a usage error (explained on `err`).
std::variant<CliOptions, int> ParseCliOptions(int argc, const char* const* argv, std::ostream& out,
                                              std::ostream& err);

}  // namespace ch
