#include <cstdint>
#include <cstring>

#include "scan.h"
#include "text/text.h"

namespace ch {
namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Lowers the letters of eight bytes that are all below 0x80 at once: a byte gets its high bit set
// by the first sum when it is 'A' or above and by the second when it is above 'Z'. No sum carries
// into the next byte because every byte is below 0x80.
std::uint64_t LowerAsciiWord(std::uint64_t word) {
  const std::uint64_t atLeastA = word + (0x80 - 'A') * kEveryByte;
  const std::uint64_t aboveZ = word + (0x80 - 'Z' - 1) * kEveryByte;
  const std::uint64_t upper = atLeastA & ~aboveZ & kHighBits;
  return word | (upper >> 2);  // 0x80 >> 2 is the case bit 0x20
}

}  // namespace

Text LowerText(const Text& text) {
  const std::string_view bytes = text.View();
  Text lowered;
  lowered.Reserve(bytes.size());
  // Lowered in blocks through a small buffer; a block ends at a character boundary.
  char block[4096 + 1];
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t used = 0;
    while (used < sizeof block - 1 && pos < bytes.size()) {
      std::uint64_t word;
      if (bytes.size() - pos >= sizeof word && sizeof block - 1 - used >= sizeof word) {
        std::memcpy(&word, bytes.data() + pos, sizeof word);
        if ((word & kHighBits) == 0) {  // eight one-byte characters
          word = LowerAsciiWord(word);
          std::memcpy(block + used, &word, sizeof word);
          used += sizeof word;
          pos += sizeof word;
          continue;
        }
      }
      if (scan::IsLead(bytes[pos])) {
        // Both bytes of a pair stay; a lone lead byte at the end is copied as it is.
        const std::size_t width = pos + 1 < bytes.size() ? 2 : 1;
        std::memcpy(block + used, bytes.data() + pos, width);
        used += width;
        pos += width;
      } else {
        block[used++] = scan::FoldCase(bytes[pos++]);
      }
    }
    lowered.Append(std::string_view(block, used));
  }
  return lowered.IsEmpty() ? Text() : lowered;
}

Text ConcatText(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view part : parts) {
    total += part.size();
  }
  Text joined = Text::Present("");
  joined.Reserve(total);
  for (std::string_view part : parts) {
    joined.Append(part);
  }
  return joined;
}

}  // namespace ch
