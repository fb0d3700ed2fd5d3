/*
 * Checks ResolveUrl against a table of reference-resolution cases over one base, and against
 * inputs it must refuse. ExpectResolved resolves each table reference against kBase and fails the
 * row if no value comes back or the text differs. A refusal is an empty optional. That happens for
 * references naming another scheme, for "http:g", for a base that is not an absolute http address,
 * and for a reference holding a NUL byte.
 */
#include "http/url_resolve.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ch {
namespace {

struct ResolveCase {
  const char* reference;
  const char* expected;
};

// Every table case is resolved against this base. Its last segment "d;p" and query "q" show which
// parts survive each reference: "?y" keeps the whole path and swaps only the query, while "g"
// replaces "d;p" and drops the query.
constexpr char kBase[] = "http://a/b/c/d;p?q";

void ExpectResolved(const ResolveCase& c) {
  // The loops run many references under one test, so this puts the failing reference into the
  // gtest output.
  SCOPED_TRACE(std::string("reference \"") + c.reference + "\"");
  const std::optional<std::string> resolved = ResolveUrl(kBase, c.reference);
  // ASSERT returns from this helper only. A missing result therefore ends the row before *resolved
  // is read, and the calling loop still goes on to the next case.
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(*resolved, c.expected);
}

TEST(ResolveUrlTest, NormalExamplesOfRfc3986) {
  const ResolveCase cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      // The same address as "http://g": libcurl writes the empty path after a host as "/".
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
  };
  for (const ResolveCase& c : cases) {
    ExpectResolved(c);
  }
}

TEST(ResolveUrlTest, AbnormalExamplesOfRfc3986) {
  const ResolveCase cases[] = {
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
  };
  for (const ResolveCase& c : cases) {
    ExpectResolved(c);
  }
}

TEST(ResolveUrlTest, ResultsOnlyForHttpAndHttps) {
  // Comparing the optional with a string is true only when it holds a value equal to it.
  EXPECT_EQ(ResolveUrl(kBase, "https://cdn.example/v/1.ts"), "https://cdn.example/v/1.ts");
  EXPECT_EQ(ResolveUrl("https://h/a/index.m3u8", "seg1.ts"), "https://h/a/seg1.ts");
  const char* const refused[] = {
      "g:h",  // the RFC's own first example: another scheme altogether
      "file:///etc/passwd",
      "ftp://a/g",
      "data:text/plain,x",
      "gopher://a/g",
      "http:g",
  };
  for (const char* reference : refused) {
    SCOPED_TRACE(reference);
    EXPECT_EQ(ResolveUrl(kBase, reference), std::nullopt);
  }
}

TEST(ResolveUrlTest, BaseMustBeAnAbsoluteWebAddress) {
  // The empty string and the path-only "/b/c/d" have no scheme at all, and the other two name
  // schemes other than http or https.
  const char* const bases[] = {"file:///tmp/index.m3u8", "ftp://a/b/index.m3u8", "/b/c/d", ""};
  for (const char* base : bases) {
    SCOPED_TRACE(base);
    EXPECT_EQ(ResolveUrl(base, "g"), std::nullopt);
  }
  // The string_view keeps the embedded NUL that a const char* would cut off after "g". The
  // reference is three bytes, "g", NUL, "h", and must be refused.
  EXPECT_EQ(ResolveUrl(kBase, std::string_view("g\0h", 3)), std::nullopt);
}

}  // namespace
}  // namespace ch
