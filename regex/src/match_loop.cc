/*
 * Steps over whole double-byte characters, so that a search resumed after an empty match never
 * begins inside one.
 */
#include "match_loop.h"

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

}  // namespace ch
