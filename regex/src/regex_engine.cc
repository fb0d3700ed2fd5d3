#include "regex_engine.h"

namespace ch {
namespace {

uint32_t CompileOptions(RegexFlags flags) {
  // '.' never matches a line feed (no PCRE2_DOTALL), and '$' without multiline means the very end.
  // The texts are GBK bytes, so the pattern may not switch to UTF-8 or Unicode properties.
  uint32_t options = PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;
  if (flags.ignoreCase) {
    options |= PCRE2_CASELESS;
  }
  if (flags.multiline) {
    options |= PCRE2_MULTILINE;
  }
  return options;
}

CodeHolder CompilePattern(const Text& pattern, RegexFlags flags) {
  // A line break is a line feed whatever default the library was built with.
  CompileContextHolder context(pcre2_compile_context_create(nullptr));
  if (context == nullptr || pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF) != 0) {
    return nullptr;
  }
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  const std::string_view bytes = pattern.View();
  return CodeHolder(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(bytes.data()), bytes.size(),
                                  CompileOptions(flags), &error, &errorOffset, context.get()));
}

int CaptureCount(const pcre2_code* code) {
  uint32_t count = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
  return static_cast<int>(count);
}

}  // namespace

std::shared_ptr<const RegexEngine> RegexEngine::Compile(const Text& pattern, RegexFlags flags) {
  std::shared_ptr<RegexEngine> engine(new RegexEngine(pattern, flags));
  engine->code_ = CompilePattern(pattern, flags);
  if (engine->code_ != nullptr) {
    engine->jitCompiled_ = pcre2_jit_compile(engine->code_.get(), PCRE2_JIT_COMPLETE) == 0;
    engine->groupCount_ = CaptureCount(engine->code_.get());
  }
  return engine;
}

MatchDataHolder RegexEngine::NewMatchData() const {
  if (code_ == nullptr) {
    return nullptr;
  }
  return MatchDataHolder(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
}

}  // namespace ch
