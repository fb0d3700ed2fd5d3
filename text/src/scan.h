// Character boundaries and substring search for the scanning operations.
//
// A byte of 0x80 or more is a lead byte and forms one character with the byte after it; pairing
// is counted from where a scan starts. A byte below 0x80 is never a lead byte, so it always ends a
// character. That lets a scan jump to a candidate found by a fast byte search and recover whether
// the candidate starts a character by counting only the lead bytes directly before it.
#pragma once

#include <cstddef>
#include <string_view>

namespace ch::scan {

inline constexpr std::size_t kNone = std::string_view::npos;

inline bool IsLead(char byte) {
  return static_cast<unsigned char>(byte) >= 0x80;
}

// ASCII A-Z to a-z; every other byte unchanged.
inline char FoldCase(char byte) {
  return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

// Answers, for positions asked in increasing order, whether a position starts a character of a
// scan that began at `start`. Every byte is looked at about once over all questions.
class ForwardBoundaries {
 public:
  ForwardBoundaries(std::string_view text, std::size_t start) : text_(text), known_(start) {}

  // `pos` must not lie before the last position asked or skipped to.
  bool IsBoundary(std::size_t pos) {
    std::size_t runStart = pos;
    while (runStart > known_ && IsLead(text_[runStart - 1])) {
      --runStart;
    }
    // runStart starts a character, and lead bytes pair up from there.
    const bool boundary = (pos - runStart) % 2 == 0;
    known_ = boundary ? pos : pos + 1;
    return boundary;
  }

  // Records that the scan stepped to `pos`, which starts a character.
  void SkipTo(std::size_t pos) { known_ = pos; }

 private:
  std::string_view text_;
  std::size_t known_;  // a position known to start a character
};

// Answers, for positions asked in decreasing order, whether a position starts a character of a
// scan that began at position 0. Every byte is looked at about once over all questions.
class BackwardBoundaries {
 public:
  explicit BackwardBoundaries(std::string_view text) : text_(text) {}

  bool IsBoundary(std::size_t pos) {
    if (!hasRun_ || pos < runStart_) {
      runStart_ = pos;
      while (runStart_ > 0 && IsLead(text_[runStart_ - 1])) {
        --runStart_;
      }
      hasRun_ = true;
    }
    return (pos - runStart_) % 2 == 0;
  }

 private:
  std::string_view text_;
  bool hasRun_ = false;
  // Starts a character, and the bytes from it up to the positions asked so far are lead bytes.
  std::size_t runStart_ = 0;
};

// The first position at or after `start` where a character of a scan begun at `start` begins and
// `sub` (not empty) matches; kNone when there is none. With `ignoreCase`, bytes compare after
// FoldCase.
std::size_t FindForward(std::string_view text, std::size_t start, std::string_view sub,
                        bool ignoreCase);

// The last position p with p + sub.size() <= end where a character of a scan begun at position 0
// begins and `sub` (not empty) matches; kNone when there is none.
std::size_t FindBackward(std::string_view text, std::size_t end, std::string_view sub,
                         bool ignoreCase);

}  // namespace ch::scan
