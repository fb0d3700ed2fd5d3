// The command line's output formats, escaping, atomic output file and options, parsed back the
// way other programs read them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/atomic_output_file.h"
#include "cli/cli_options.h"
#include "cli/control_escape.h"
#include "cli/lesson_writer.h"
#include "run_command.h"
#include "temp_directory.h"

namespace ch {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Reads in binary mode, so CR and LF bytes come back unchanged.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Pieces come back as std::getline gives them, so a separator at the very end adds no empty piece:
// "a\nb\n" gives "a" and "b".
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::string piece;
  std::istringstream stream(text);
  while (std::getline(stream, piece, separator)) {
    pieces.push_back(piece);
  }
  return pieces;
}

// Each case is a field and its TSV form. Tab, CR and LF become \t, \r and \n, a backslash is
// doubled, other control bytes (NUL and DEL included) become \xHH, and UTF-8 passes unchanged.
TEST(ControlEscapeTest, TsvField) {
  const struct {
    const char* name;
    std::string field;
    std::string escaped;
  } cases[] = {
      {"plain", "Lesson one", "Lesson one"},
      {"utf-8 kept", "第1课 序曲", "第1课 序曲"},
      {"tab", "a\tb", "a\\tb"},
      {"line breaks", "a\r\nb", "a\\r\\nb"},
      {"backslash", "C:\\x", "C:\\\\x"},
      {"escape sequence", "\x1b[2J\x1b]0;t\x07", "\\x1b[2J\\x1b]0;t\\x07"},
      {"nul and del", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeTsvField(c.field), c.escaped);
  }
  // The line-break-keeping form leaves CR, LF and tab as they are and escapes only the other
  // control bytes.
  EXPECT_EQ(EscapeControlsKeepingLineBreaks("a\r\n\tb\x1b"), "a\r\n\tb\\x1b");
}

// Lessons whose texts try every way of breaking out of their fields.
std::vector<LessonRecord> HostileLessons() {
  // The fields are number, title, address, lesson page and problem. Lesson 2 hides tabs and line
  // breaks that would forge rows and fields if written raw. Lesson 3 has no address but has a
  // problem.
  return {
      {1, "序曲, \"开篇\"", "http://v.test/1.m3u8", "http://c.test/l/1", std::nullopt},
      {2, "tab\there\r\nand a forged\n3\tx\ty", "http://v.test/2\n2\tforged\tx", "http://c.test/2",
       std::nullopt},
      {3, "\x1b]0;owned\x07\x1b[2J", "", "http://c.test/3", "HTTP 404 at http://c.test/3"},
  };
}

// Writes the lessons after Begin. `written`, when given, receives each Write's result in order.
std::string Write(OutputFormat format, const std::vector<LessonRecord>& lessons,
                  std::vector<bool>* written = nullptr) {
  std::ostringstream out;
  auto writer = MakeLessonWriter(format, out);
  writer->Begin();
  for (const LessonRecord& lesson : lessons) {
    const bool wrote = writer->Write(lesson);
    if (written) {
      written->push_back(wrote);
    }
  }
  return out.str();
}

TEST(LessonWriterTest, TsvKeepsEachLessonOnOneLineOfThreeFields) {
  const std::string output = Write(OutputFormat::kTsv, HostileLessons());
  const std::vector<std::string> lines = Split(output, '\n');
  // Three lessons give exactly three lines: TSV has no header, and every line break inside a field
  // is escaped.
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    // Split drops a final empty field, so a line ending in a tab counts one more. Example:
    // "3\t...\t" gives 2 pieces, plus 1 makes 3.
    EXPECT_EQ(Split(lines[i], '\t').size() + (lines[i].back() == '\t'), 3u);
    EXPECT_EQ(lines[i].find('\x1b'), std::string::npos);
  }
  // Only number, title and address are written. Lesson 3's empty address leaves its line ending in
  // a tab.
  EXPECT_EQ(lines[1],
            "2\ttab\\there\\r\\nand a forged\\n3\\tx\\ty\thttp://v.test/2\\n2\\tforged\\tx");
  EXPECT_EQ(lines[2], "3\t\\x1b]0;owned\\x07\\x1b[2J\t");
}

TEST(LessonWriterTest, JsonLinesParseBackToTheSameTexts) {
  const std::vector<LessonRecord> lessons = HostileLessons();
  const std::vector<std::string> lines = Split(Write(OutputFormat::kJsonLines, lessons), '\n');
  ASSERT_EQ(lines.size(), lessons.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    // No raw 0x1b byte reaches the output, because JSON carries it escaped.
    EXPECT_EQ(lines[i].find('\x1b'), std::string::npos);
    // A real JSON reader must get every field back exactly, with an absent problem as null.
    const nlohmann::json object = nlohmann::json::parse(lines[i]);
    EXPECT_EQ(object.at("number"), lessons[i].number);
    EXPECT_EQ(object.at("title"), lessons[i].title);
    EXPECT_EQ(object.at("address"), lessons[i].address);
    EXPECT_EQ(object.at("lessonPage"), lessons[i].lessonPage);
    if (lessons[i].problem) {
      EXPECT_EQ(object.at("problem"), *lessons[i].problem);
    } else {
      EXPECT_TRUE(object.at("problem").is_null());
    }
  }
}

TEST(LessonWriterTest, CsvParsesBackWithPythonsReader) {
  const std::vector<LessonRecord> lessons = HostileLessons();
  TempDirectory directory;
  const std::string csvPath = directory.File("lessons.csv");
  // Binary mode lets the writer's line endings reach the reader unchanged.
  std::ofstream(csvPath, std::ios::binary) << Write(OutputFormat::kCsv, lessons);
  const std::string jsonPath = directory.File("rows.json");
  // Needs python3 on the path. Its csv reader in strict mode rejects badly quoted fields, and it
  // hands the rows back as JSON.
  ASSERT_EQ(RunCommand({"python3", "-c",
                        "import csv, json, sys\n"
                        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'),"
                        " strict=True))\n"
                        "open(sys.argv[2], 'w').write(json.dumps(rows))\n",
                        csvPath, jsonPath}),
            0);
  const nlohmann::json rows = nlohmann::json::parse(ReadFile(jsonPath));
  // Expects one header row, then one row per lesson.
  ASSERT_EQ(rows.size(), lessons.size() + 1);
  EXPECT_EQ(rows[0], nlohmann::json({"number", "title", "address", "lessonPage", "problem"}));
  for (size_t i = 0; i < lessons.size(); ++i) {
    SCOPED_TRACE(i);
    const LessonRecord& lesson = lessons[i];
    // Titles arrive with control bytes escaped but line breaks kept. Addresses arrive as they are,
    // lesson 2's line feed included, so quoting must hold it. An absent problem comes back as an
    // empty cell.
    EXPECT_EQ(rows[i + 1],
              nlohmann::json({std::to_string(lesson.number),
                              EscapeControlsKeepingLineBreaks(lesson.title), lesson.address,
                              lesson.lessonPage, lesson.problem.value_or("")}));
  }
}

TEST(LessonWriterTest, M3uListsOnlyLessonsWithAnAddress) {
  std::vector<bool> written;
  const std::string output = Write(OutputFormat::kM3u, HostileLessons(), &written);
  // Lesson 3 has an empty address, so Write returns false for it and it adds no lines.
  EXPECT_THAT(written, ElementsAre(true, true, false));
  // Each title line carries the lesson number before the title. Lesson 2's CR LF becomes two
  // spaces and each tab one space.
  EXPECT_THAT(
      Split(output, '\n'),
      ElementsAre("#EXTM3U", "#EXTINF:-1,第1课 序曲, \"开篇\"", "http://v.test/1.m3u8",
                  "#EXTINF:-1,第2课 tab here  and a forged 3 x y", "http://v.test/2 2 forged x"));

  // M3U has no escapes: a title or address is written as it is, but for its control bytes,
  // which become spaces so that a lesson is always its two lines.
  const struct {
    const char* name;
    std::string text;
    std::string written;
  } cases[] = {
      {"utf-8", "第1课 序曲", "第1课 序曲"},
      {"backslash", "C:\\lessons\\1 \\t", "C:\\lessons\\1 \\t"},
      {"tab", "a\tb", "a b"},
      {"carriage return", "a\rb", "a b"},
      {"line feed", "a\nb", "a b"},
      {"crlf", "a\r\n#EXTINF:-1,forged", "a  #EXTINF:-1,forged"},
      {"nul", std::string("a\0b", 3), "a b"},
      {"other c0", "\x01\x1b[2J\x1b]0;t\x07\x1f", "  [2J ]0;t  "},
      {"del", "a\x7f", "a "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The text goes into both title and address, so both lines are checked for the same mapping.
    const LessonRecord lesson{7, c.text, "http://v.test/" + c.text, "http://c.test/7",
                              std::nullopt};
    EXPECT_EQ(Write(OutputFormat::kM3u, {lesson}),
              "#EXTM3U\n#EXTINF:-1,第7课 " + c.written + "\nhttp://v.test/" + c.written + "\n");
    // ControlsAsSpaces is checked on its own against the same expected text.
    EXPECT_EQ(ControlsAsSpaces(c.text), c.written);
  }
}

TEST(AtomicOutputFileTest, AppearsOnlyOnCommitWithTheUsualPermissions) {
  TempDirectory directory;
  const std::string path = directory.File("out.txt");
  std::ofstream(path) << "old";
  {
    AtomicOutputFile file(path);
    ASSERT_TRUE(file.Ok()) << file.Error();
    file.Stream() << "new";
    // Before Commit the target still holds its old content, so the writes land somewhere else.
    EXPECT_EQ(ReadFile(path), "old");
    ASSERT_TRUE(file.Commit()) << file.Error();
  }
  EXPECT_EQ(ReadFile(path), "new");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // umask can only be read by setting it, so it is set to 0 and put straight back.
  const mode_t mask = umask(0);
  umask(mask);
  // The mode must be what a plain create gives: 0666 less the umask, so 0644 under a umask of 022.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  // Only the target remains, so no temporary file is left after Commit.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path()), {}), 1);
}

TEST(AtomicOutputFileTest, LeavesNothingWhenNotCommitted) {
  TempDirectory directory;
  {
    // Dropped without Commit, the file must leave neither the target nor a temporary behind.
    AtomicOutputFile file(directory.File("out.txt"));
    file.Stream() << "half";
  }
  EXPECT_TRUE(std::filesystem::is_empty(directory.Path()));
}

TEST(AtomicOutputFileTest, FolderThatDoesNotExistIsAnErrorNamingIt) {
  TempDirectory directory;
  AtomicOutputFile file(directory.File("missing/out.txt"));
  EXPECT_FALSE(file.Ok());
  // The error names the path and carries the system's own message.
  EXPECT_THAT(file.Error(), HasSubstr("missing"));
  EXPECT_THAT(file.Error(), HasSubstr("No such file or directory"));
  // Commit after a failed open fails too.
  EXPECT_FALSE(file.Commit());
}

// Holds what ParseCliOptions returned (the options on success, else the exit code) and all it
// wrote to each stream.
struct ParseOutcome {
  std::optional<CliOptions> options;
  int exitCode = -1;
  std::string out;
  std::string err;
};

ParseOutcome Parse(std::vector<const char*> arguments) {
  // The arguments are argv-style, so the program's name goes first.
  arguments.insert(arguments.begin(), "course-harvest-cli");
  std::ostringstream out;
  std::ostringstream err;
  auto parsed = ParseCliOptions(static_cast<int>(arguments.size()), arguments.data(), out, err);
  ParseOutcome outcome;
  if (auto* options = std::get_if<CliOptions>(&parsed)) {
    outcome.options = *options;
  } else {
    outcome.exitCode = std::get<int>(parsed);
  }
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

TEST(CliOptionsTest, ReadsEveryOption) {
  const ParseOutcome parsed =
      Parse({"--format", "csv", "-o", "out.csv", "-j", "8", "--proxy", "127.0.0.1:3128", "--quiet",
             "--download", "videos", "http://c.test/course"});
  ASSERT_TRUE(parsed.options) << parsed.err;
  EXPECT_EQ(parsed.options->url, "http://c.test/course");
  EXPECT_EQ(parsed.options->format, OutputFormat::kCsv);
  EXPECT_EQ(parsed.options->outputPath, "out.csv");
  EXPECT_EQ(parsed.options->jobs, 8);
  EXPECT_EQ(parsed.options->proxy, "127.0.0.1:3128");
  EXPECT_TRUE(parsed.options->quiet);
  EXPECT_EQ(parsed.options->downloadFolder, "videos");

  // Given only the address, the defaults are TSV, one job, no output path and not quiet.
  const ParseOutcome defaults = Parse({"http://c.test/course"});
  ASSERT_TRUE(defaults.options);
  EXPECT_EQ(defaults.options->format, OutputFormat::kTsv);
  EXPECT_EQ(defaults.options->jobs, 1);
  EXPECT_TRUE(defaults.options->outputPath.empty());
  EXPECT_FALSE(defaults.options->quiet);
}

TEST(CliOptionsTest, WrongUsageEndsWithTwoAndSaysWhy) {
  // The cases are a missing address, jobs of 0 and of 17, an unknown format, an unknown option,
  // and two addresses.
  const std::vector<std::vector<const char*>> cases = {
      {},
      {"--jobs", "0", "http://c"},
      {"--jobs", "17", "http://c"},
      {"--format", "xml", "http://c"},
      {"--no-such-option", "http://c"},
      {"http://a", "http://b"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.front());
    const ParseOutcome parsed = Parse(arguments);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.exitCode, kExitUsage);
    // Each complaint starts with the program's name and a colon.
    EXPECT_THAT(parsed.err, HasSubstr("course-harvest-cli: "));
  }
}

TEST(CliOptionsTest, HelpAndVersionEndWithZero) {
  // Help goes to `out` and ends with 0. It must list the options, the \xHH escape form and the
  // exit statuses.
  const ParseOutcome help = Parse({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("--format"));
  EXPECT_THAT(help.out, HasSubstr("\\xHH"));
  EXPECT_THAT(help.out, HasSubstr("Exit status"));
  const ParseOutcome version = Parse({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.out, HasSubstr("course-harvest-cli 1."));
}

}  // namespace
}  // namespace ch
