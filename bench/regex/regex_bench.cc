// RegexObject on the harvest's work against a bare PCRE2 JIT loop over the same bytes, and the
// time it takes on pages full of links that never close.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "regex/regex_object.h"

namespace {

constexpr char kLinkPattern[] = "<a href=.*?</a>";
constexpr int kSectionLinks = 200'000;
constexpr int kRepetitions = 7;

// One line of `links` table cells of 100 bytes, each holding one link.
const ch::Text& LinkSection() {
  static const ch::Text section = [] {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(kSectionLinks) * 100);
    for (int i = 0; i < kSectionLinks; ++i) {
      bytes += "<td class=\"row\"><a href=\"lesson" + std::to_string(i) + ".htm\">Lesson " +
               std::to_string(i) + "</a></td>";
      bytes.append(100 - bytes.size() % 100, ' ');
    }
    return ch::Text(bytes);
  }();
  return section;
}

// `bytes` bytes of openers "<a href=" 20 bytes apart on one line, other tags between them and
// no "</a>" anywhere.
ch::Text UnclosedOpeners(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) {
    text += "<a href=\"1\">abc</b> ";
  }
  return ch::Text(text);
}

// Create, MatchCount and every MatchText, as the harvest runs them.
void SearchSection(benchmark::State& state, ch::RegexObject& regex) {
  const int count = regex.MatchCount();
  for (int index = 1; index <= count; ++index) {
    ch::Text link = regex.MatchText(index);
    benchmark::DoNotOptimize(link);
  }
  if (count != kSectionLinks) {
    state.SkipWithError("not every link matched");
  }
}

// The section handed over to Create, as a caller that is done with it can.
void BM_RegexObject(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ch::Text section = LinkSection();
    state.ResumeTiming();
    ch::RegexObject regex;
    regex.Create(kLinkPattern, std::move(section), false, true, true);
    SearchSection(state, regex);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(LinkSection().Size()));
}

// The section copied by Create.
void BM_RegexObject_CopiedSection(benchmark::State& state) {
  const ch::Text& section = LinkSection();
  for (auto _ : state) {
    ch::RegexObject regex;
    regex.Create(kLinkPattern, section, false, true, true);
    SearchSection(state, regex);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(section.Size()));
}

// The same work written straight on PCRE2: compile, JIT, one JIT match after another collecting
// the offsets of each, then a copy of each match's bytes, as MatchText gives them.
void BM_Baseline_Pcre2Jit(benchmark::State& state) {
  const std::string_view subject = LinkSection().View();
  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  for (auto _ : state) {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kLinkPattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_MULTILINE, &error, &errorOffset, nullptr);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    std::vector<std::pair<PCRE2_SIZE, PCRE2_SIZE>> links;
    PCRE2_SIZE start = 0;
    while (pcre2_jit_match(code, bytes, subject.size(), start, 0, data, nullptr) > 0) {
      const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data);
      links.emplace_back(offsets[0], offsets[1]);
      start = offsets[1];
    }
    for (const auto& [begin, end] : links) {
      std::string link(subject.substr(begin, end - begin));
      benchmark::DoNotOptimize(link);
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    if (links.size() != kSectionLinks) {
      state.SkipWithError("not every link matched");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(subject.size()));
}

void BM_UnclosedOpeners(benchmark::State& state) {
  const ch::Text text = UnclosedOpeners(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    ch::RegexObject regex;
    const bool searched = regex.Create(kLinkPattern, text, false, true, true);
    benchmark::DoNotOptimize(searched);
    if (!searched || regex.MatchCount() != 0) {
      state.SkipWithError("expected a search without matches");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.Size()));
}

BENCHMARK(BM_RegexObject)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_RegexObject_CopiedSection)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_Baseline_Pcre2Jit)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_UnclosedOpeners)
    ->Arg(100'000)
    ->Arg(400'000)
    ->Arg(1'600'000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);

// Keeps the median CPU time of every benchmark for the goal lines (CPU rather than real time, as
// the machine is shared).
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) {
          name += "/" + run.run_name.args;
        }
        medians_[name] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints `goal NAME VALUE <= LIMIT` for numerator / denominator, when both ran.
  void PrintGoal(const char* name, const std::string& numerator, const std::string& denominator,
                 double denominatorScale, double limit) const {
    const auto top = medians_.find(numerator);
    const auto bottom = medians_.find(denominator);
    if (top == medians_.end() || bottom == medians_.end()) {
      return;
    }
    std::printf("goal %s %.2f <= %g\n", name, top->second / (bottom->second * denominatorScale),
                limit);
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // The repetitions of ours and of the baseline take turns, so that load from elsewhere on the
  // machine falls on both alike; a flag given on the command line still wins.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleave.data());
  int argCount = static_cast<int>(args.size());
  benchmark::Initialize(&argCount, args.data());
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  // Linear time: 16 times the bytes may take at most twice 16 times as long.
  reporter.PrintGoal("unclosed_openers_1600k_vs_100k_per_byte", "BM_UnclosedOpeners/1600000",
                     "BM_UnclosedOpeners/100000", 16.0, 2);
  reporter.PrintGoal("regex_vs_bare_pcre2_jit", "BM_RegexObject", "BM_Baseline_Pcre2Jit", 1.0, 1.2);
  return 0;
}
