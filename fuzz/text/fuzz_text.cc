// Feeds arbitrary bytes to the scanning operations and checks what must hold for any input.
//
// Input layout: one byte of flags, a 32-bit start and a 32-bit count (little-endian), then the
// text, the searched text and the replacement, separated by zero bytes. Two flag bits put a long
// run of filler in front of the text, so that searches also reach their long-distance path.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "reference_scan.h"
#include "text/text.h"
#include "text/text_array.h"

namespace {

using ch::Text;

// Traps instead of returning, so the fuzzing engine stops at the first broken check and keeps the
// input.
void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

// start and count keep their raw values whatever the flags. sub and replacement view the engine's
// buffer, so an Input must not outlive the data it was parsed from.
struct Input {
  bool startGiven = false;
  bool countGiven = false;
  bool ignoreCase = false;
  std::int32_t start = 0;
  std::int32_t count = 0;
  std::string text;
  std::string_view sub;
  std::string_view replacement;
};

// Least significant byte first: bytes 01 00 00 80 give 0x80000001, which wraps to -2147483647, so
// negative starts and counts are reachable.
std::int32_t ReadInt(const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | bytes[i];
  }
  return static_cast<std::int32_t>(value);
}

// Cuts up to the next zero byte and moves rest past it. With no zero byte the field is all of rest
// and every later field reads as empty, so "ab" alone gives "ab", "", "".
std::string_view NextField(std::string_view& rest) {
  const std::size_t zero = rest.find('\0');
  const std::string_view field = rest.substr(0, zero);
  rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
  return field;
}

// Under nine bytes there is no room for the flag byte and both integers. Bits 3 and 4 of the flag
// byte pick the filler, so a flag byte of 0x18 picks index 3.
std::optional<Input> Parse(const std::uint8_t* data, std::size_t size) {
  if (size < 9) {
    return std::nullopt;
  }
  Input input;
  input.startGiven = (data[0] & 1) != 0;
  input.countGiven = (data[0] & 2) != 0;
  input.ignoreCase = (data[0] & 4) != 0;
  input.start = ReadInt(data + 1);
  input.count = ReadInt(data + 5);
  std::string_view rest(reinterpret_cast<const char*>(data + 9), size - 9);
  static const std::string kFillers[] = {"", std::string(4200, 'x'), std::string(4200, '\xb0'),
                                         std::string(4201, '\xb0')};
  input.text = kFillers[(data[0] >> 3) & 3] + std::string(NextField(rest));
  input.sub = NextField(rest);
  input.replacement = NextField(rest);
  return input;
}

// Positions are 1-based, with -1 meaning none. A forward hit of a non-empty sub must also lie at
// or after the start, with an absent start or one below 1 counting as 1. It must fit in the text
// and be found again at 1 in its own bytes.
void CheckSearching(const Input& in, std::optional<int> start) {
  const int found = ch::FindText(in.text, in.sub, start, in.ignoreCase);
  Require(found == ch::reference::Find(in.text, in.sub, start, in.ignoreCase));
  if (found != -1 && !in.sub.empty()) {
    Require(found >= std::max(start.value_or(1), 1));
    Require(static_cast<std::size_t>(found) - 1 + in.sub.size() <= in.text.size());
    Require(ch::FindText(in.text.substr(found - 1, in.sub.size()), in.sub, 1, in.ignoreCase) == 1);
  }
  const int last = ch::FindTextReverse(in.text, in.sub, start, in.ignoreCase);
  Require(last == ch::reference::FindReverse(in.text, in.sub, start, in.ignoreCase));
  if (last != -1 && !in.sub.empty()) {
    // A reverse match must end before the start: start 5 on a 10-byte text gives a region end of
    // 4, so a 2-byte match begins at 3 at most.
    const std::int64_t regionEnd =
        start ? std::min<std::int64_t>(std::int64_t{*start} - 1, in.text.size()) : in.text.size();
    Require(last >= 1 && last - 1 + static_cast<std::int64_t>(in.sub.size()) <= regionEnd);
  }
}

void CheckBetween(const Input& in) {
  const Text between = ch::TextBetween(in.text, in.sub, in.replacement);
  Require(between.IsAbsent() || in.text.find(between.View()) != std::string_view::npos);
  // Held in 64 bits, as the sum may pass INT32_MAX. Example: with text "a[b]c", sub "[" and
  // replacement "]", from is 2 + 1 = 3 and "]" lies at 4, so the between text must be
  // TextMid(text, 3, 1), which is "b".
  const std::int64_t from = ch::FindText(in.text, in.sub) + std::int64_t{ch::TextLength(in.sub)};
  if (from >= 1 && from <= INT32_MAX) {
    const int to = ch::FindText(in.text, in.replacement, static_cast<int>(from));
    Require(between.View() ==
            ch::TextMid(in.text, static_cast<int>(from), static_cast<int>(to - from)).View());
  }
}

void CheckReplacing(const Input& in, std::optional<int> start, std::optional<int> count) {
  const Text replaced =
      ch::ReplaceText(in.text, in.sub, Text(in.replacement), start, count, !in.ignoreCase);
  Require(replaced.View() ==
          ch::reference::Replace(in.text, in.sub, in.replacement, start, count, !in.ignoreCase));
  Require(replaced.IsAbsent() == replaced.View().empty());
  // Replacing a text by itself, exactly, changes nothing.
  Require(ch::ReplaceText(in.text, in.sub, Text(in.sub), start, count, true).View() == in.text);
}

void CheckSplitting(const Input& in, std::optional<int> count) {
  const std::optional<Text> delimiter = Text(in.sub);
  const ch::TextArray pieces = ch::SplitText(in.text, delimiter, count);
  const auto expected = ch::reference::Split(in.text, in.sub, count);
  Require(pieces.Size() == static_cast<int>(expected.size()));
  std::string joined;
  for (int i = 1; i <= pieces.Size(); ++i) {
    Require(pieces.At(i).IsAbsent() == !expected[i - 1].has_value());
    Require(pieces.At(i).View() == expected[i - 1].value_or(""));
    joined += i > 1 ? std::string(in.sub) : std::string();
    joined += pieces.At(i).View();
  }
  if (!count) {
    // Rejoined, the pieces give the text, short of a delimiter at its very end.
    Require(in.text == joined || in.text == joined + std::string(in.sub));
  }
}

void CheckTransforming(const Input& in) {
  const Text trimmed = ch::TrimText(in.text);
  Require(trimmed.View() == ch::reference::Trim(in.text));
  Require(trimmed.IsAbsent() || in.text.find(trimmed.View()) != std::string_view::npos);
  const Text spaceless = ch::RemoveSpaces(in.text);
  Require(spaceless.View() == ch::reference::RemoveSpaces(in.text));
  const Text lowered = ch::LowerText(in.text);
  Require(lowered.View() == ch::reference::Lower(in.text));
  // Lowering must keep the byte length.
  Require(lowered.Size() == in.text.size());
  (void)ch::TextToInt(in.text);  // wraps without undefined behaviour
}

// Uses the raw start and count whatever the flags. A present middle cut is at most count bytes and
// equals the text from start, and left and right cuts never exceed the text, even for negative
// counts.
void CheckCutting(const Input& in) {
  const Text mid = ch::TextMid(in.text, in.start, in.count);
  Require(mid.IsAbsent() || (mid.Size() <= static_cast<std::size_t>(in.count) &&
                             in.text.substr(in.start - 1, mid.Size()) == mid.View()));
  Require(ch::TextLeft(in.text, in.count).Size() <= in.text.size());
  Require(ch::TextRight(in.text, in.count).Size() <= in.text.size());
}

}  // namespace

// start and count become optionals only when their flag bits are set, so both the given and the
// absent paths run; every check sees the same parsed input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<Input> input = Parse(data, size);
  if (!input) {
    return 0;
  }
  const std::optional<int> start =
      input->startGiven ? std::optional<int>(input->start) : std::nullopt;
  const std::optional<int> count =
      input->countGiven ? std::optional<int>(input->count) : std::nullopt;
  CheckSearching(*input, start);
  CheckBetween(*input);
  CheckReplacing(*input, start, count);
  CheckSplitting(*input, count);
  CheckTransforming(*input);
  CheckCutting(*input);
  return 0;
}
