// The scanning operations over an HTML-like GBK page of 1 MB and 16 MB (mostly ASCII markup with
// runs of Chinese), beside std::string_view::find of the same marker over the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "text/text.h"
#include "text/text_array.h"

namespace ch {
namespace {

// 1 << 20 = 1,048,576 and 16 << 20 = 16,777,216 bytes; these are both the page sizes and the
// benchmark arguments, so they form the names looked up in main.
constexpr std::int64_t kSmall = 1 << 20;
constexpr std::int64_t kLarge = 16 << 20;

// 课程列表 (course list): the start of the section the harvest cuts out.
constexpr char kListMarker[] = "\xbf\xce\xb3\xcc\xc1\xd0\xb1\xed";
// The end marker follows the table, so a forward search for it walks almost the whole page; the
// start marker sits near the beginning, for the reverse search.
constexpr char kEndMarker[] = "<div id=\"course-end\">";
constexpr char kStartMarker[] = "<div id=\"course-start\">";

// A small deterministic generator, so that every run scans the same bytes.
class Generator {
 public:
  // Advances the 64-bit state with a multiply and add that wrap, then keeps its top 31 bits and
  // reduces them modulo `bound`, giving 0 to bound - 1; `bound` must not be 0.
  std::uint32_t Next(std::uint32_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33) % bound;
  }

 private:
  // A fixed seed, and each Page call builds with a fresh Generator, so a given size always yields
  // the same bytes.
  std::uint64_t state_ = 42;
};

// Appends two bytes per character, so `characters` characters add 2 * characters bytes.
void AppendChinese(std::string& page, Generator& generator, int characters) {
  for (int i = 0; i < characters; ++i) {
    // About one character in 50 takes this branch.
    if (generator.Next(50) == 0) {
      // Now and then a character of the extension area, whose second byte looks like ASCII.
      page += static_cast<char>(0x81 + generator.Next(0x20));
      // First byte 0x81 to 0xA0, second byte 0x40 to 0x7E, inside the printable ASCII range.
      page += static_cast<char>(0x40 + generator.Next(0x3F));
    } else {
      // Here both bytes are 0xB0 to 0xF7 and 0xA1 to 0xFE, always above 0x7F.
      page += static_cast<char>(0xB0 + generator.Next(0x48));
      page += static_cast<char>(0xA1 + generator.Next(0x5E));
    }
  }
}

// Builds head, start marker, list marker and table opening, then lesson rows, then the tail; the
// result is at least `size` bytes and overshoots by less than one row.
std::string MakePage(std::int64_t size) {
  Generator generator;
  std::string page = "<html><head><title>";
  AppendChinese(page, generator, 8);
  page += std::string("</title></head>\r\n<body>\r\n") + kStartMarker + kListMarker +
          "</div>\r\n<table class=\"lessons\">\r\n";
  const std::string tail =
      std::string("</table>\r\n") + kEndMarker + "</div>\r\n</body></html>\r\n";
  // The size check comes before each row, so rows are added until page plus tail reaches `size`,
  // and the last row may push past it.
  for (int lesson = 1; static_cast<std::int64_t>(page.size() + tail.size()) < size; ++lesson) {
    page += "<tr class=\"lesson-row\"><td class=\"no\">";
    page += std::to_string(lesson);
    page += "</td><td class=\"title\"><a href=\"https://courses.example.edu/series/lesson-";
    page += std::to_string(lesson);
    page += ".html\" target=\"_blank\">";
    // A title of 4 to 19 characters, that is 8 to 38 bytes.
    AppendChinese(page, generator, 4 + static_cast<int>(generator.Next(16)));
    page += "</a></td><td class=\"length\">";
    page += std::to_string(generator.Next(90)) + " min";
    page += "</td></tr>\r\n";
  }
  return page + tail;
}

// Builds each size once and keeps it in a static map for every later benchmark and repetition; the
// returned reference stays valid because std::map elements do not move on insertion. Building
// happens before the timing loop, so it is never timed.
const Text& Page(std::int64_t size) {
  static std::map<std::int64_t, Text> pages;
  auto found = pages.find(size);
  if (found == pages.end()) {
    found = pages.emplace(size, Text(MakePage(size))).first;
  }
  return found->second;
}

// Counts the whole page per iteration, even for searches that stop early, so rates of different
// operations share one base.
void Processed(benchmark::State& state, const Text& page) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.Size()));
}

void BM_FindText(benchmark::State& state) {
  const Text& page = Page(state.range(0));
  const Text marker(kEndMarker);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindText(page, marker));
  }
  Processed(state, page);
}

void BM_Baseline_StringViewFind(benchmark::State& state) {
  const Text& page = Page(state.range(0));
  const std::string_view bytes = page.View();
  const std::string_view marker(kEndMarker);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes.find(marker));
  }
  Processed(state, page);
}

void BM_FindTextIgnoreCase(benchmark::State& state) {
  const Text& page = Page(state.range(0));
  const Text marker(kEndMarker);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindText(page, marker, std::nullopt, true));
  }
  Processed(state, page);
}

void BM_FindTextReverse(benchmark::State& state) {
  const Text& page = Page(state.range(0));
  const Text marker(kStartMarker);  // near the start: the whole page is walked backwards
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindTextReverse(page, marker));
  }
  Processed(state, page);
}

void BM_TextBetween(benchmark::State& state) {
  const Text& page = Page(state.range(0));
  const Text start(kListMarker);
  const Text end("</table>");
  for (auto _ : state) {
    // From the list marker to "</table>" spans nearly every row of the page.
    benchmark::DoNotOptimize(TextBetween(page, start, end));
  }
  Processed(state, page);
}

void BM_SplitText(benchmark::State& state) {
  const Text& page = Page(state.range(0));
  const std::optional<Text> lineBreak = Text("\r\n");
  for (auto _ : state) {
    // Taking Size() of the split result keeps the splitting from being optimized away.
    benchmark::DoNotOptimize(SplitText(page, lineBreak).Size());
  }
  Processed(state, page);
}

void BM_ReplaceText(benchmark::State& state) {
  const Text& page = Page(state.range(0));
  const Text find("<td");
  const std::optional<Text> replacement = Text("<TD");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ReplaceText(page, find, replacement, std::nullopt, std::nullopt, true));
  }
  Processed(state, page);
}

void BM_RemoveSpaces(benchmark::State& state) {
  const Text& page = Page(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(RemoveSpaces(page));
  }
  Processed(state, page);
}

// Runs each benchmark at both sizes with 5 repetitions; the median aggregate of those repetitions
// is what GoalReporter keeps.
#define TEXT_BENCHMARK(name)          \
  BENCHMARK(name)                     \
      ->Arg(kSmall)                   \
      ->Arg(kLarge)                   \
      ->Unit(benchmark::kMillisecond) \
      ->Repetitions(5)                \
      ->DisplayAggregatesOnly(true)

TEXT_BENCHMARK(BM_FindText);
TEXT_BENCHMARK(BM_Baseline_StringViewFind);
TEXT_BENCHMARK(BM_FindTextIgnoreCase);
TEXT_BENCHMARK(BM_FindTextReverse);
TEXT_BENCHMARK(BM_TextBetween);
TEXT_BENCHMARK(BM_SplitText);
TEXT_BENCHMARK(BM_ReplaceText);
TEXT_BENCHMARK(BM_RemoveSpaces);

// Shows the results as usual and keeps the median CPU time of every benchmark for the goal line
// (CPU rather than real time, as other work may share the machine).
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  // Colours the table only when standard output is a terminal.
  GoalReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        // Keys read like "BM_FindText/16777216", the form main builds for the goal line. The time
        // is in the run's unit, milliseconds here for both sides, so the ratio has no unit.
        medians_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints `goal NAME VALUE <= LIMIT` for numerator / denominator, when both ran.
  void PrintGoal(const char* name, const std::string& numerator, const std::string& denominator,
                 double limit) const {
    const auto top = medians_.find(numerator);
    const auto bottom = medians_.find(denominator);
    // A missing or non-positive denominator prints "not-measured" instead of dividing.
    if (top == medians_.end() || bottom == medians_.end() || bottom->second <= 0) {
      std::printf("goal %s not-measured <= %g\n", name, limit);
      return;
    }
    // For example 3.0 ms over 2.0 ms prints 1.50, which meets a limit of 2.
    std::printf("goal %s %.2f <= %g\n", name, top->second / bottom->second, limit);
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace
}  // namespace ch

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Ends with status 1 when flags the library did not consume remain.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  ch::GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Gives "/16777216", so the goal compares only the 16 MB runs.
  const std::string large = "/" + std::to_string(ch::kLarge);
  reporter.PrintGoal("find_text_vs_string_view_find", "BM_FindText" + large,
                     "BM_Baseline_StringViewFind" + large, 2);
  return 0;
}
