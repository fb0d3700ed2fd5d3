// What crosses between the program's GBK texts and Unicode.
#include "text/gbk_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace ch {
namespace {

// A named pair of byte strings; std::string lets inputs and expected outputs hold zero bytes.
struct ConversionCase {
  const char* name;
  std::string input;
  std::string expected;
};

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// GbkToUtf8 puts U+FFFD for each byte it cannot decode and goes on with the next byte, so a lead
// byte before a space gives one replacement followed by the space, and zero bytes pass through.
TEST(GbkCodecTest, GbkToUtf8) {
  const ConversionCase cases[] = {
      {"empty", "", ""},
      {"ascii", "abc 123", "abc 123"},
      {"lesson label",
       "\xb5\xda"
       "3"
       "\xbf\xce",
       "第3课"},
      {"not a GBK byte",
       "a\xff"
       "b",
       std::string("a") + kReplacement + "b"},
      {"lone lead byte at the end", "a\xb5", std::string("a") + kReplacement},
      {"lead byte before a space", "\xb5 a", std::string(kReplacement) + " a"},
      {"zero byte kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GbkToUtf8(c.input), c.expected);
  }
}

// Utf8ToGbk writes '?' for a character GBK lacks and for invalid UTF-8: the two-byte overlong form
// gives two question marks, the cut-off three-byte form gives one.
TEST(GbkCodecTest, Utf8ToGbk) {
  const ConversionCase cases[] = {
      {"empty", "", ""},
      {"lesson label", "第3课",
       "\xb5\xda"
       "3"
       "\xbf\xce"},
      {"full-width space", "\xe3\x80\x80", "\xa1\xa1"},
      {"character GBK lacks", "a😀b", "a?b"},
      {"not UTF-8",
       "a\xff"
       "b",
       "a?b"},
      {"cut off at the end", "a\xe4\xb8", "a?"},
      {"overlong encoding",
       "\xc0\xaf"
       "x",
       "??x"},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToGbk(c.input), c.expected);
  }
}

TEST(GbkCodecTest, RoundTripOfEveryTwoByteGbkCharacter) {
  // Every lead/trail pair that GBK defines comes back unchanged through UTF-8.
  int converted = 0;
  // Lead bytes 0x81 to 0xFE with trail bytes 0x40 to 0xFE, skipping 0x7F, cover every two-byte GBK
  // code; pairs that decode to U+FFFD are skipped rather than failed.
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) {
        continue;
      }
      const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = GbkToUtf8(gbk);
      if (utf8.find(kReplacement) != std::string::npos) {
        continue;  // a pair this GBK table leaves undefined
      }
      ++converted;
      // ASSERT stops at the first mismatch and prints the lead and trail bytes in hex.
      ASSERT_EQ(Utf8ToGbk(utf8), gbk) << std::hex << lead << ' ' << trail;
    }
  }
  EXPECT_GT(converted, 21000);  // GBK defines about 21,800 two-byte characters
}

// Each repetition adds 3 GBK bytes and 4 UTF-8 bytes, since 第 takes two bytes in GBK and three in
// UTF-8, so 15000 bytes go in one way and 20000 the other.
TEST(GbkCodecTest, LongTextsCrossTheConvertersBufferIntact) {
  std::string gbk;
  std::string utf8;
  for (int i = 0; i < 5000; ++i) {
    gbk +=
        "\xb5\xda"
        "x";
    utf8 += "第x";
  }
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
  EXPECT_EQ(Utf8ToGbk(utf8), gbk);
}

// Two threads run 200 round trips each at the same time, and every round trip must still come back
// unchanged.
TEST(GbkCodecTest, ThreadsConvertAtTheSameTime) {
  auto convertMany = [] {
    for (int i = 0; i < 200; ++i) {
      EXPECT_EQ(Utf8ToGbk(GbkToUtf8("\xb5\xda"
                                    "3"
                                    "\xbf\xce")),
                "\xb5\xda"
                "3"
                "\xbf\xce");
    }
  };
  std::thread first(convertMany);
  std::thread second(convertMany);
  first.join();
  second.join();
}

}  // namespace
}  // namespace ch
