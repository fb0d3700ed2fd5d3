// RegexEngine: one pattern compiled under its flags, read-only once built, so that copies of a
// RegexObject and several threads can share it.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "pcre2_holders.h"
#include "text/text.h"

namespace ch {

struct RegexFlags {
  bool ignoreCase = true;
  bool multiline = true;
  bool global = true;
};

class RegexEngine {
 public:
  // Never null. A malformed pattern gives an engine that keeps the pattern but cannot match.
  static std::shared_ptr<const RegexEngine> Compile(const Text& pattern, RegexFlags flags);

  const Text& Pattern() const { return pattern_; }
  const RegexFlags& Flags() const { return flags_; }
  bool IsCompiled() const { return code_ != nullptr; }
  const pcre2_code* Code() const { return code_.get(); }
  // Capture groups of the pattern; 0 when it is malformed.
  int GroupCount() const { return groupCount_; }

  // Room for one match of this pattern and all its groups; empty when malformed or out of memory.
  MatchDataHolder NewMatchData() const;
  // One unanchored search of `subject` from byte `start`, through the JIT code when there is
  // some: PCRE2's result (the number of groups set plus one, or a negative error code).
  int Match(std::string_view subject, std::size_t start, pcre2_match_data* data,
            pcre2_match_context* context) const {
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    if (jitCompiled_) {
      return pcre2_jit_match(code_.get(), bytes, subject.size(), start, 0, data, context);
    }
    // Only where PCRE2 could not JIT-compile this pattern; the limits still hold.
    return pcre2_match(code_.get(), bytes, subject.size(), start, 0, data, context);
  }

 private:
  RegexEngine(const Text& pattern, RegexFlags flags) : pattern_(pattern), flags_(flags) {}

  Text pattern_;
  RegexFlags flags_;
  CodeHolder code_;
  bool jitCompiled_ = false;
  int groupCount_ = 0;
};

}  // namespace ch
