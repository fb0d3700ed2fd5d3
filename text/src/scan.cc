#include "scan.h"

#include <algorithm>
#include <cstring>

namespace ch::scan {
namespace {

// How far a search jumps between first bytes before it hands over to memmem, and the shortest
// searched text for which memmem beats that.
constexpr std::size_t kNearReach = 4096;
constexpr std::size_t kExactSearchMinLength = 3;

bool EqualIgnoringCase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) {
      return false;
    }
  }
  return true;
}

bool MatchesAt(std::string_view text, std::size_t pos, std::string_view sub, bool ignoreCase) {
  const char* here = text.data() + pos;
  return ignoreCase ? EqualIgnoringCase(here, sub.data(), sub.size())
                    : std::memcmp(here, sub.data(), sub.size()) == 0;
}

bool IsLetter(char byte) {
  return FoldCase(byte) >= 'a' && FoldCase(byte) <= 'z';
}

// The first position in [from, last] whose byte can begin a match of `sub`; kNone when none.
std::size_t NextCandidate(std::string_view text, std::size_t from, std::size_t last,
                          std::string_view sub, bool ignoreCase) {
  const char first = sub.front();
  if (ignoreCase && IsLetter(first)) {
    const char folded = FoldCase(first);
    for (std::size_t pos = from; pos <= last; ++pos) {
      if (FoldCase(text[pos]) == folded) {
        return pos;
      }
    }
    return kNone;
  }
  const void* hit = std::memchr(text.data() + from, first, last - from + 1);
  return hit == nullptr ? kNone : static_cast<const char*>(hit) - text.data();
}

// The last position in [0, last] whose byte can begin a match of `sub`; kNone when none.
std::size_t PreviousCandidate(std::string_view text, std::size_t last, std::string_view sub,
                              bool ignoreCase) {
  const char first = sub.front();
  if (ignoreCase && IsLetter(first)) {
    const char folded = FoldCase(first);
    for (std::size_t pos = last + 1; pos-- > 0;) {
      if (FoldCase(text[pos]) == folded) {
        return pos;
      }
    }
    return kNone;
  }
  const void* hit = memrchr(text.data(), first, last + 1);
  return hit == nullptr ? kNone : static_cast<const char*>(hit) - text.data();
}

}  // namespace

std::size_t FindForward(std::string_view text, std::size_t start, std::string_view sub,
                        bool ignoreCase) {
  if (start > text.size() || sub.size() > text.size() - start) {
    return kNone;
  }
  const std::size_t last = text.size() - sub.size();
  ForwardBoundaries boundaries(text, start);
  // Nearby matches (the pieces of SplitText, the occurrences of ReplaceText) are found fastest by
  // jumping between first bytes. A search that goes on further pays memmem's set-up once and then
  // skips ahead faster.
  const bool exactSearchPays = !ignoreCase && sub.size() >= kExactSearchMinLength;
  const std::size_t nearLast = exactSearchPays ? std::min(last, start + kNearReach) : last;
  std::size_t from = start;
  while (from <= nearLast) {
    const std::size_t pos = NextCandidate(text, from, nearLast, sub, ignoreCase);
    if (pos == kNone) {
      from = nearLast + 1;
      break;
    }
    if (MatchesAt(text, pos, sub, ignoreCase) && boundaries.IsBoundary(pos)) {
      return pos;
    }
    from = pos + 1;
  }
  while (from <= last) {
    const void* hit = memmem(text.data() + from, text.size() - from, sub.data(), sub.size());
    if (hit == nullptr) {
      return kNone;
    }
    const std::size_t pos = static_cast<const char*>(hit) - text.data();
    if (boundaries.IsBoundary(pos)) {
      return pos;
    }
    from = pos + 1;
  }
  return kNone;
}

std::size_t FindBackward(std::string_view text, std::size_t end, std::string_view sub,
                         bool ignoreCase) {
  if (end > text.size() || sub.size() > end) {
    return kNone;
  }
  BackwardBoundaries boundaries(text);
  for (std::size_t limit = end - sub.size() + 1; limit > 0;) {
    const std::size_t pos = PreviousCandidate(text, limit - 1, sub, ignoreCase);
    if (pos == kNone) {
      return kNone;
    }
    if (MatchesAt(text, pos, sub, ignoreCase) && boundaries.IsBoundary(pos)) {
      return pos;
    }
    limit = pos;
  }
  return kNone;
}

}  // namespace ch::scan
