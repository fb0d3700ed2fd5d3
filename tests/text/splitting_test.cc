/*
 * Table-driven checks of SplitText. The rows cover how delimiters at the ends and side by side
 * yield absent elements or none, and how counts, negative and extreme ones included, limit the
 * result. They also check that a delimiter inside a double-byte pair, or one straddling two pairs,
 * is not matched.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

#include "text/text.h"
#include "text/text_array.h"

namespace ch {
namespace {

constexpr const char* kAbsent = nullptr;

struct SplitCase {
  const char* name;
  const char* text;
  std::optional<Text> delimiter;
  std::optional<int> count;
  std::vector<const char*> expected;  // kAbsent: an absent element
};

TEST(SplitTextTest, Cases) {
  // Left disengaged, which is how the rows pass the omitted argument.
  const std::optional<Text> comma;  // omitted: ","
  const SplitCase cases[] = {
      {"inner empty piece, delimiter at the end", "a,,b,", comma, {}, {"a", kAbsent, "b"}},
      {"empty text", "", comma, {}, {}},
      {"empty delimiter", "abc", Text(""), {}, {"abc"}},
      {"count of 2", "a,b,c", comma, 2, {"a", "b"}},
      {"count of -1", "a,b", comma, -1, {}},
      {"count of 0", "a,b", comma, 0, {}},
      {"count INT_MIN", "a,b", comma, INT_MIN, {}},
      {"count INT_MAX", "a,b", comma, INT_MAX, {"a", "b"}},
      {"count above the pieces", "a,b", comma, 5, {"a", "b"}},
      {"count reached at the last delimiter", "a,b,", comma, 2, {"a", "b"}},
      {"one delimiter", ",", comma, {}, {kAbsent}},
      {"leading delimiter", ",a", comma, {}, {kAbsent, "a"}},
      {"text shorter than the delimiter", "a", Text("\r\n"), {}, {"a"}},
      {"line breaks", "k: v\r\nx: y\r\n\r\n", Text("\r\n"), {}, {"k: v", "x: y", kAbsent}},
      {"a comma that is a trail byte", "\x81,b,c", comma, {}, {"\x81,b", "c"}},
      {"a lone lead byte at the end", "a,\x81", comma, {}, {"a", "\x81"}},
      {"a delimiter straddling two characters",
       "\xb0\xa1\xb0\xa1",
       Text("\xa1\xb0"),
       {},
       {"\xb0\xa1\xb0\xa1"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TextArray pieces = SplitText(c.text, c.delimiter, c.count);
    // ASSERT so that the element loop never indexes past the expected vector. A size mismatch
    // therefore ends the whole test and skips the later rows.
    ASSERT_EQ(pieces.Size(), static_cast<int>(c.expected.size()));
    // TextArray positions start at 1 while the expected vector starts at 0, hence i - 1. In the
    // trail-byte row, 81 and its comma pair up, so the first delimiter found is the comma at byte
    // 4.
    for (int i = 1; i <= pieces.Size(); ++i) {
      const char* expected = c.expected[i - 1];
      if (expected == kAbsent) {
        EXPECT_TRUE(pieces.At(i).IsAbsent()) << "element " << i;
      } else {
        EXPECT_EQ(pieces.At(i).View(), expected) << "element " << i;
      }
    }
  }
}

}  // namespace
}  // namespace ch
