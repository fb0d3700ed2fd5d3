/*
 * Checks the reader of playlist attribute lists and the single-value parsers beside it, each by
 * feeding strings it must accept, with their expected values, and strings it must refuse.
 * AttributeList::Parse splits a comma-separated NAME=value list and records whether each value was
 * quoted, so Token answers only for bare values and QuotedString only for quoted ones. The
 * decimal, hex IV, resolution and byte-range parsers each read one whole value and return nullopt
 * rather than a partial result.
 */
#include "attribute_list.h"

#include <gtest/gtest.h>

#include <string>

namespace ch {
namespace {

TEST(AttributeListTest, ReadsEveryKindOfValue) {
  // The quoted URI and CODECS values contain commas, so entries may only be split on commas
  // outside quotes; the comma ending the first raw string is not a trailing one, since the second
  // raw string continues the same list.
  const std::optional<AttributeList> list = AttributeList::Parse(
      R"(METHOD=AES-128,URI="key.bin?a=1,b=2",IV=0x0A1b,BANDWIDTH=1280000,RESOLUTION=640x360,)"
      R"(FRAME-RATE=29.970,CODECS="avc1.4d401f,mp4a.40.2")");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->Token("METHOD"), "AES-128");
  EXPECT_EQ(list->QuotedString("URI"), "key.bin?a=1,b=2");
  EXPECT_EQ(list->Token("IV"), "0x0A1b");
  EXPECT_EQ(list->Token("BANDWIDTH"), "1280000");
  EXPECT_EQ(list->Token("RESOLUTION"), "640x360");
  EXPECT_EQ(list->Token("FRAME-RATE"), "29.970");
  EXPECT_EQ(list->QuotedString("CODECS"), "avc1.4d401f,mp4a.40.2");
  // Quoted and unquoted are kept apart: a quoted URI is no token, an unquoted METHOD no string.
  EXPECT_EQ(list->Token("URI"), std::nullopt);
  EXPECT_EQ(list->QuotedString("METHOD"), std::nullopt);
  EXPECT_EQ(list->Find("ABSENT"), nullptr);
}

TEST(AttributeListTest, RefusesMalformedLists) {
  const char* const cases[] = {
      "METHOD",                // no "="
      "=AES-128",              // no name
      "method=AES-128",        // lower-case name
      "URI=\"key.bin",         // unterminated quote
      "URI=\"key.bin\"x,A=1",  // text after the closing quote
      "A=1,,B=2",              // empty entry
      "A=",                    // empty unquoted value
      "A=1,",                  // trailing comma
      "A=1,A=2",               // a name given twice
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(AttributeList::Parse(text).has_value());
  }
  // An empty list is valid with no attributes, unlike a trailing comma, and an empty quoted string
  // is accepted although an empty unquoted value ("A=") is refused.
  EXPECT_TRUE(AttributeList::Parse("").has_value());
  EXPECT_TRUE(AttributeList::Parse("URI=\"\"").has_value());
}

TEST(AttributeListTest, DecimalIntegers) {
  EXPECT_EQ(ParseDecimalInteger("0"), 0u);
  // UINT64_MAX is the largest accepted value; one more, 18446744073709551616, overflows and must
  // be refused rather than wrap.
  EXPECT_EQ(ParseDecimalInteger("18446744073709551615"), UINT64_MAX);
  const char* const refused[] = {"", "18446744073709551616", "-1", "1.0", "12a", " 1", "0x10"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseDecimalInteger(text), std::nullopt);
  }
}

TEST(AttributeListTest, DecimalFloats) {
  EXPECT_EQ(ParseDecimalFloat("10"), 10.0);
  EXPECT_EQ(ParseDecimalFloat("9.009"), 9.009);
  EXPECT_EQ(ParseDecimalFloat("0.5"), 0.5);
  // A digit is required before the point and, if there is a point, after it, so ".5" and "5."
  // fail; signs, exponents and words such as nan, which a general float reader would take, are
  // refused too.
  const char* const refused[] = {"", ".5", "5.", "-1.0", "1e3", "1.2.3", "nan", "1,0"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseDecimalFloat(text), std::nullopt);
  }
}

TEST(AttributeListTest, HexIvIsRightAlignedBigEndian) {
  const AesIv full = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                      0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  EXPECT_EQ(ParseHexIv("0x00112233445566778899AABBCCDDEEFF"), full);
  EXPECT_EQ(ParseHexIv("0X00112233445566778899aabbccddeeff"), full);
  AesIv small{};
  small[14] = 0x01;
  small[15] = 0x2f;
  // Fewer than 32 hex digits fill the IV from the end: 0x12f is the number 0x12f written
  // big-endian in 16 bytes, so byte 14 is 0x01, byte 15 is 0x2f and the rest are zero.
  EXPECT_EQ(ParseHexIv("0x12f"), small);
  // Refused: no digits after the prefix, no 0x prefix, 34 digits (17 bytes, more than the IV
  // holds), a non-hex digit, and a prefix without its zero.
  const char* const refused[] = {"0x", "12", "0x0011223344556677889900112233445566", "0xg1", "x12"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseHexIv(text), std::nullopt);
  }
}

TEST(AttributeListTest, ResolutionsAndByteRanges) {
  const std::optional<Resolution> resolution = ParseResolution("1920x1080");
  ASSERT_TRUE(resolution.has_value());
  EXPECT_EQ(resolution->width, 1920u);
  EXPECT_EQ(resolution->height, 1080u);
  // Only a lower-case x may separate the two numbers, both must be present, and neither may carry
  // a sign.
  for (const char* text : {"1920", "1920X1080", "x1080", "1920x", "-1x2"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseResolution(text).has_value());
  }

  const std::optional<ByteRangeValue> withOffset = ParseByteRangeValue("1000@200");
  ASSERT_TRUE(withOffset.has_value());
  EXPECT_EQ(withOffset->length, 1000u);
  EXPECT_EQ(withOffset->offset, 200u);
  const std::optional<ByteRangeValue> lengthOnly = ParseByteRangeValue("75232");
  ASSERT_TRUE(lengthOnly.has_value());
  EXPECT_EQ(lengthOnly->length, 75232u);
  // Without "@" the offset stays unset rather than becoming 0, so an explicit "@0" can be told
  // apart.
  EXPECT_EQ(lengthOnly->offset, std::nullopt);
  // In the last case each part alone is a valid integer, yet the pair is refused: offset
  // UINT64_MAX plus length 1 does not fit in 64 bits.
  for (const char* text : {"", "@5", "5@", "a@1", "1@18446744073709551615"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseByteRangeValue(text).has_value());
  }
}

}  // namespace
}  // namespace ch
