#include "match_loop.h"

#include "match_context.h"

namespace ch {

std::size_t CharacterStepper::NextCharacterStart(std::size_t offset) {
  if (offset >= subject_.size()) {
    return subject_.size() + 1;
  }
  while (boundary_ <= offset) {
    const bool pair =
        static_cast<unsigned char>(subject_[boundary_]) >= 0x80 && boundary_ + 1 < subject_.size();
    boundary_ += pair ? 2 : 1;
  }
  return boundary_;
}

bool ForEachMatch(const RegexEngine& engine, std::string_view subject,
                  const std::function<void(pcre2_match_data*)>& onMatch) {
  MatchDataHolder data = engine.NewMatchData();
  if (data == nullptr) {
    return false;
  }
  pcre2_match_context* context = ThreadMatchContext(subject.size());
  CharacterStepper stepper(subject);
  std::size_t start = 0;
  while (start <= subject.size()) {
    const int result = engine.Match(subject, start, data.get(), context);
    if (result == PCRE2_ERROR_NOMATCH) {
      return true;
    }
    if (result < 0) {
      return false;
    }
    onMatch(data.get());
    if (!engine.Flags().global) {
      return true;
    }
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
    start = offsets[1] > offsets[0] ? offsets[1] : stepper.NextCharacterStart(offsets[1]);
  }
  return true;
}

}  // namespace ch
