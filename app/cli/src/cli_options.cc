/*
 * Parses the command line with CLI11 into a CliOptions. DescribeOptions binds each option straight
 * to a field of the struct, so the field initializers are the defaults. ParseCliOptions turns
 * CLI11's help, version and parse-error exceptions into exit codes, so the caller gets either
 * filled options or a code to return at once.
 */
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <map>

#include "course_harvest_version.h"

namespace ch {
namespace {

// Shown at the top of --help.
constexpr char kDescription[] =
    "Lists every lesson of an online course series with its title and video address.";

// Shown after the options in --help; its escape rules and exit codes must be kept in step with
// control_escape and the kExit constants by hand.
constexpr char kFooter[] = R"(Output (UTF-8):
  tsv    number, title and address, tab-separated, one lesson per line. Tab, line feed,
         carriage return and backslash in a field are written \t, \n, \r and \\, every other
         control byte as \xHH, so one lesson is always exactly one line of three fields.
  jsonl  one JSON object per line: number, title, address, lessonPage, problem (or null).
  csv    RFC 4180 with a header row; control bytes other than line breaks as \xHH.
  m3u    an extended M3U playlist; titles and addresses as they are, but each control byte
         as a space. Lessons without an address are left out and named on standard error.
Problems (why a lesson has no address) go to standard error, one line per lesson.

Exit status:
  0    every lesson has an address (and, with --download, is on disk)
  1    no lesson was found, or the output file could not be written; standard error says why
  2    wrong usage
  3    some lessons lack an address or failed to download
  130  interrupted by Ctrl+C (SIGINT) or SIGTERM; run again to resume the downloads)";

void DescribeOptions(CLI::App& app, CliOptions& options) {
  // CLI::ignore_case also accepts "CSV" or "Jsonl", unlike OutputFormatNamed; any other name is a
  // usage error.
  const std::map<std::string, OutputFormat> formats = {{"tsv", OutputFormat::kTsv},
                                                       {"jsonl", OutputFormat::kJsonLines},
                                                       {"csv", OutputFormat::kCsv},
                                                       {"m3u", OutputFormat::kM3u}};
  // The one positional argument; leaving it out makes parsing fail with kExitUsage.
  app.add_option("URL", options.url, "address of the course page")->required();
  app.add_option("--format", options.format, "output format: tsv (default), jsonl, csv, m3u")
      ->transform(CLI::CheckedTransformer(formats, CLI::ignore_case))
      ->option_text("FORMAT");
  app.add_option("-o,--output", options.outputPath,
                 "write to FILE instead of standard output; it appears only when complete")
      ->option_text("FILE");
  // Range(1, 16) rejects 0 or 17 as a usage error rather than clamping it.
  app.add_option("-j,--jobs", options.jobs, "lesson pages fetched N at a time (1-16, default 1)")
      ->check(CLI::Range(1, 16))
      ->option_text("N");
  app.add_option("--proxy", options.proxy, "fetch through the HTTP proxy HOST:PORT")
      ->option_text("HOST:PORT");
  // The empty default leaves downloading off; any DIR turns it on and makes Run's PrintingWindow
  // keep the lessons.
  app.add_option("--download", options.downloadFolder,
                 "then download every lesson's video into DIR, one MP4 per lesson")
      ->option_text("DIR");
  app.add_flag("-q,--quiet", options.quiet, "no problem lines or progress on standard error");
}

}  // namespace

std::variant<CliOptions, int> ParseCliOptions(int argc, const char* const* argv, std::ostream& out,
                                              std::ostream& err) {
  CliOptions options;
  // The options are declared first because the app holds references to their fields until parsing
  // ends.
  CLI::App app(kDescription, "course-harvest-cli");
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("course-harvest-cli ") + kCourseHarvestVersion);
  DescribeOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << '\n';
    return 0;
  } catch (const CLI::ParseError& error) {
    err << "course-harvest-cli: " << error.what() << "\n"
        << "Run with --help for more information.\n";
    return kExitUsage;
  }
  return options;
}

}  // namespace ch
