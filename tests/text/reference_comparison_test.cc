// The scanning operations jump between candidates found by byte searches; these tests hold them
// to a plain character-by-character walk over many generated texts full of lead bytes, trail bytes
// that look like ASCII markers, spaces and full-width spaces.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "reference_scan.h"
#include "text/text.h"
#include "text/text_array.h"

namespace ch {
namespace {

// One seeded Mersenne Twister drives all generation, so with the same standard library every run
// produces the same cases and a failure repeats exactly.
class ReferenceComparisonTest : public ::testing::Test {
 protected:
  // Length is uniform from 0 to maxLength; each byte comes from a small alphabet mixing ASCII
  // letters, a digit, marker bytes such as < and comma, space, CR, LF and high bytes that can act
  // as lead or trail bytes.
  std::string RandomBytes(std::size_t maxLength) {
    static constexpr char kAlphabet[] = {'a',    'A',    'b',    '<',    ',',    ' ',    '\r', '\n',
                                         '\x81', '\xa1', '\xa3', '\xb0', '\xff', '\x80', '1'};
    std::string bytes(std::uniform_int_distribution<std::size_t>(0, maxLength)(random_), ' ');
    for (char& byte : bytes) {
      byte =
          kAlphabet[std::uniform_int_distribution<std::size_t>(0, sizeof kAlphabet - 1)(random_)];
    }
    return bytes;
  }
  // Mostly a piece of `text`, so that matches are frequent.
  std::string RandomSub(const std::string& text) {
    // One round in four, or whenever text is empty, an unrelated string of up to 3 bytes is used
    // so that non-matches are tested too.
    if (text.empty() || Chance(4)) {
      return RandomBytes(3);
    }
    const std::size_t from =
        std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random_);
    // A length of 0 gives an empty sub, and substr cuts a length running past the end, so short
    // tails are covered as well.
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 4)(random_);
    return text.substr(from, length);
  }
  // nullopt, INT_MIN and INT_MAX each come with probability 1/6; otherwise a position from -2 to
  // size + 2, so out-of-range starts on both sides are exercised.
  std::optional<int> RandomPosition(std::size_t size) {
    switch (std::uniform_int_distribution<int>(0, 5)(random_)) {
      case 0:
        return std::nullopt;
      case 1:
        return INT_MIN;
      case 2:
        return INT_MAX;
      default:
        return std::uniform_int_distribution<int>(-2, static_cast<int>(size) + 2)(random_);
    }
  }
  // True with probability 1/oneIn, e.g. Chance(4) is one in four.
  bool Chance(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(random_) == 1; }

  std::mt19937 random_{20240601};
  static constexpr int kRounds = 20000;
};

// Each round checks forward and reverse search against the reference with the same text, sub,
// start and case flag; SCOPED_TRACE prints text and sub on failure.
TEST_F(ReferenceComparisonTest, Searching) {
  for (int round = 0; round < kRounds; ++round) {
    const std::string text = RandomBytes(40);
    const std::string sub = RandomSub(text);
    const std::optional<int> start = RandomPosition(text.size());
    const bool ignoreCase = Chance(3);
    SCOPED_TRACE(::testing::PrintToString(text) + " / " + ::testing::PrintToString(sub));
    ASSERT_EQ(FindText(text, sub, start, ignoreCase),
              reference::Find(text, sub, start, ignoreCase));
    ASSERT_EQ(FindTextReverse(text, sub, start, ignoreCase),
              reference::FindReverse(text, sub, start, ignoreCase));
  }
}

// Far from the start of a search, the library hands over to a different byte search; a filler of
// ASCII or of lead bytes in front of the text takes the matches there.
TEST_F(ReferenceComparisonTest, SearchingFarFromTheStart) {
  // 5000 lead-type bytes pair up evenly, while 5001 leave one lead byte that pairs with the first
  // byte of tail, so both alignments of the tail are tested.
  const std::string fillers[] = {std::string(5000, 'x'), std::string(5000, '\xb0'),
                                 std::string(5001, '\xb0')};
  for (int round = 0; round < kRounds / 10; ++round) {
    const std::string tail = RandomBytes(40);
    const std::string text = fillers[round % 3] + tail;
    const std::string sub = Chance(2) ? RandomSub(tail) : RandomBytes(5);
    // The start stays within the first 7 bytes, so each search begins far before the tail.
    const std::optional<int> start = Chance(2) ? std::nullopt : std::optional<int>(round % 7);
    SCOPED_TRACE(::testing::PrintToString(tail) + " / " + ::testing::PrintToString(sub));
    ASSERT_EQ(FindText(text, sub, start), reference::Find(text, sub, start, false));
    ASSERT_EQ(ReplaceText(text, sub, Text("-"), start, {}, true).View(),
              reference::Replace(text, sub, "-", start, {}, true));
  }
}

// count is nullopt or from -1 to 3, covering replace-all by a negative count, no replacement at 0
// and small limits.
TEST_F(ReferenceComparisonTest, Replacing) {
  for (int round = 0; round < kRounds; ++round) {
    const std::string text = RandomBytes(40);
    const std::string find = RandomSub(text);
    const std::string with = RandomBytes(2);
    const std::optional<int> start = RandomPosition(text.size());
    const std::optional<int> count =
        Chance(2) ? std::nullopt
                  : std::optional<int>(std::uniform_int_distribution<int>(-1, 3)(random_));
    const bool caseSensitive = Chance(2);
    SCOPED_TRACE(::testing::PrintToString(text) + " / " + ::testing::PrintToString(find));
    ASSERT_EQ(ReplaceText(text, find, Text(with), start, count, caseSensitive).View(),
              reference::Replace(text, find, with, start, count, caseSensitive));
  }
}

TEST_F(ReferenceComparisonTest, Splitting) {
  for (int round = 0; round < kRounds; ++round) {
    const std::string text = RandomBytes(40);
    // A comma in about a third of the rounds; otherwise a piece of the text, which can be empty.
    const std::string delimiter = Chance(3) ? std::string(",") : RandomSub(text);
    const std::optional<int> count =
        Chance(2) ? std::nullopt
                  : std::optional<int>(std::uniform_int_distribution<int>(-1, 4)(random_));
    SCOPED_TRACE(::testing::PrintToString(text) + " / " + ::testing::PrintToString(delimiter));
    const TextArray pieces = SplitText(text, Text(delimiter), count);
    const auto expected = reference::Split(text, delimiter, count);
    // TextArray is indexed from 1 while the reference vector is 0-based, hence expected[i - 1].
    ASSERT_EQ(pieces.Size(), static_cast<int>(expected.size()));
    for (int i = 1; i <= pieces.Size(); ++i) {
      // An absent piece must line up with nullopt in the reference, and present pieces must match
      // byte for byte.
      ASSERT_EQ(pieces.At(i).IsAbsent(), !expected[i - 1].has_value());
      ASSERT_EQ(pieces.At(i).View(), expected[i - 1].value_or(""));
    }
  }
}

TEST_F(ReferenceComparisonTest, Transforming) {
  for (int round = 0; round < kRounds; ++round) {
    // Long enough for the eight-byte steps of LowerText.
    const std::string text = RandomBytes(round % 2 == 0 ? 12 : 60);
    SCOPED_TRACE(::testing::PrintToString(text));
    ASSERT_EQ(TrimText(text).View(), reference::Trim(text));
    ASSERT_EQ(RemoveSpaces(text).View(), reference::RemoveSpaces(text));
    ASSERT_EQ(LowerText(text).View(), reference::Lower(text));
  }
}

}  // namespace
}  // namespace ch
