#include <algorithm>
#include <cstring>

#include "results.h"
#include "scan.h"
#include "text/text.h"

namespace ch {
namespace {

constexpr char kWideSpaceByte = '\xA1';  // a full-width space is A1 A1

bool IsWideSpaceAt(std::string_view bytes, std::size_t pos) {
  return pos + 1 < bytes.size() && bytes[pos] == kWideSpaceByte && bytes[pos + 1] == kWideSpaceByte;
}

std::size_t SkipLeadingSpaces(std::string_view bytes) {
  std::size_t pos = 0;
  while (true) {
    if (pos < bytes.size() && bytes[pos] == ' ') {
      ++pos;
    } else if (IsWideSpaceAt(bytes, pos)) {
      pos += 2;
    } else {
      return pos;
    }
  }
}

// Where the trailing run of spaces begins, walking characters from `begin`; bytes.size() when the
// text does not end in such a run.
std::size_t TrailingSpacesStart(std::string_view bytes, std::size_t begin) {
  // Only spaces and A1 bytes can belong to the trailing run. Walk characters from a boundary just
  // before that tail instead of from `begin`: a byte below 0x80 always ends a character.
  std::size_t tail = bytes.size();
  while (tail > begin && (bytes[tail - 1] == ' ' || bytes[tail - 1] == kWideSpaceByte)) {
    --tail;
  }
  std::size_t pos = tail;
  while (pos > begin && scan::IsLead(bytes[pos - 1])) {
    --pos;
  }
  std::size_t runStart = scan::kNone;
  while (pos < bytes.size()) {
    if (bytes[pos] == ' ' || IsWideSpaceAt(bytes, pos)) {
      runStart = runStart == scan::kNone ? pos : runStart;
      pos += bytes[pos] == ' ' ? 1 : 2;
    } else {
      runStart = scan::kNone;  // any other character, a lone lead byte at the end included
      pos += scan::IsLead(bytes[pos]) ? 2 : 1;
    }
  }
  return runStart == scan::kNone ? bytes.size() : runStart;
}

// The next position at or after a given one that holds a given byte, remembered between calls.
class NextByte {
 public:
  NextByte(std::string_view bytes, char byte) : bytes_(bytes), byte_(byte) {}

  std::size_t From(std::size_t pos) {
    // Once the byte is known to be absent from the rest, asking again must not search again:
    // that would make the caller's walk quadratic.
    if (exhausted_ || (next_ != scan::kNone && next_ >= pos)) {
      return next_;
    }
    const void* hit = pos < bytes_.size()
                          ? std::memchr(bytes_.data() + pos, byte_, bytes_.size() - pos)
                          : nullptr;
    next_ = hit == nullptr ? scan::kNone : static_cast<const char*>(hit) - bytes_.data();
    exhausted_ = hit == nullptr;
    return next_;
  }

 private:
  std::string_view bytes_;
  char byte_;
  std::size_t next_ = scan::kNone;
  bool exhausted_ = false;
};

}  // namespace

Text TrimText(const Text& text) {
  const std::string_view bytes = text.View();
  const std::size_t begin = SkipLeadingSpaces(bytes);
  const std::size_t end = TrailingSpacesStart(bytes, begin);
  return detail::TextOrAbsent(bytes.substr(begin, end - begin));
}

Text RemoveSpaces(const Text& text) {
  const std::string_view bytes = text.View();
  Text kept;
  kept.Reserve(bytes.size());
  // Jump from one space or A1 byte to the next and drop it when it is a space character.
  NextByte spaces(bytes, ' ');
  NextByte wideBytes(bytes, kWideSpaceByte);
  scan::ForwardBoundaries boundaries(bytes, 0);
  std::size_t copyFrom = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t found = std::min(spaces.From(pos), wideBytes.From(pos));
    if (found == scan::kNone) {
      break;
    }
    if (!boundaries.IsBoundary(found)) {
      pos = found + 1;  // the second byte of a pair
      continue;
    }
    if (found + 1 == bytes.size() && bytes[found] == kWideSpaceByte) {
      break;  // a lone lead byte at the end ends the scan
    }
    const std::size_t width = bytes[found] == ' ' ? 1 : 2;
    if (bytes[found] == ' ' || IsWideSpaceAt(bytes, found)) {
      kept.Append(bytes.substr(copyFrom, found - copyFrom));
      copyFrom = found + width;
    }
    pos = found + width;
    boundaries.SkipTo(pos);
  }
  kept.Append(bytes.substr(copyFrom));
  return kept.IsEmpty() ? Text() : kept;
}

}  // namespace ch
