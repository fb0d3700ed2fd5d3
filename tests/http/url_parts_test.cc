/*
 * Table-driven checks of how UrlHost, UrlPort and UrlPath split a URL, and of how
 * TextBetweenQuoted cuts text between two markers. UrlHost's extra arguments select, in order,
 * dropping the first label, keeping the port, and how many labels to keep. The rows pin down edge
 * cases: a missing or upper-case scheme, empty ports and hosts, scheme letters inside hosts and
 * queries, double-byte characters whose second byte is ASCII, and bracketed IPv6 literals. Each
 * row is checked through every function, so a row fixes the behaviour of all of them for that URL.
 */
#include "http/url_parts.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>

namespace ch {
namespace {

// 癆: its second byte is an upper-case A, which lower-casing must leave alone.
constexpr char kHostWithLetterTrail[] = "\xb0\x41.cn";
// A lead byte takes the "/" after it as its second byte, so that "/" ends no host.
constexpr char kLeadByteBeforeSlash[] = "a\xb0/x";
// 癰 and 癇: second bytes b and B, which a marker b must not be found in.
constexpr char kLowerBTrail[] = "\xb0\x62";
constexpr char kUpperBTrail[] = "\xb0\x42";

// One row per URL, with what UrlHost gives plainly, with its port, and as a domain, along with
// UrlPort and UrlPath.
struct UrlCase {
  const char* name;
  std::string url;
  std::string_view host;
  std::string_view hostWithPort;
  std::string_view domain;
  int port;
  std::string_view path;
};

TEST(UrlPartsTest, SplitsUrls) {
  // The default port is 80, or 443 when the scheme is https, and an empty port after ":" gives 0.
  // Only "/" or ":" ends a host, so a "?" with no "/" stays in it. The scheme and host are
  // lower-cased, but the path is kept as written.
  const UrlCase cases[] = {
      {"port and query", "http://a.b.c:8080/x/y?z", "a.b.c", "a.b.c:8080", "b.c", 8080, "/x/y?z"},
      {"https in capitals", "HTTPS://Xy.A.B", "xy.a.b", "xy.a.b", "a.b", 443, "/"},
      {"no scheme", "q.a.b/path", "q.a.b", "q.a.b", "a.b", 80, "/path"},
      {"https with port", "https://a.b.c:8443", "a.b.c", "a.b.c:8443", "b.c", 8443, "/"},
      {"bare host and port", "localhost:8080", "localhost", "localhost:8080", "localhost", 8080,
       "/"},
      {"empty port", "http://a:/", "a", "a:", "a", 0, "/"},
      {"query in host", "http://a.b.c?q=1", "a.b.c?q=1", "a.b.c?q=1", "b.c?q=1", 80, "/"},
      {"http inside query", "q.a.b/?r=http://c.d/x", "c.d", "c.d", "c.d", 80, "/x"},
      {"empty", "", "", "", "", 80, "/"},
      {"path as written", "HTTP://Www.A.B/Path?Q=1#F", "www.a.b", "www.a.b", "a.b", 80,
       "/Path?Q=1#F"},
      {"host in the scheme letters", "http://t/x", "t", "t", "t", 80, "/x"},
      {"host in the https letters", "https://ttp/x", "ttp", "ttp", "ttp", 443, "/x"},
      {"host also earlier in the url", "t/http://t/y", "t", "t", "t", 80, "/y"},
      {"empty host", "http://:81/x", "", ":81", "", 81, "/x"},
      {"https host spelt like the scheme", "HTTPS://Https/x", "https", "https", "https", 443, "/x"},
      {"http scheme after https", "https://http://a/x", "http", "http:", "http", 0, "//a/x"},
      {"scheme cut short", "https:/", "https", "https:", "https", 0, "/"},
      {"slash paired with a lead byte", std::string("http://a\xb0/x"), kLeadByteBeforeSlash,
       kLeadByteBeforeSlash, kLeadByteBeforeSlash, 80, "/"},
      {"final slash paired with a lead byte", std::string("http://a\xb0/"), "", "", "", 80, "/"},
      {"gbk host", std::string("HTTP://\xb0\x41.CN/X"), kHostWithLetterTrail, kHostWithLetterTrail,
       kHostWithLetterTrail, 80, "/X"},
  };
  // Each url is wrapped in Text once and used for all five calls.
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Text url(c.url);
    EXPECT_EQ(UrlHost(url).View(), c.host);
    EXPECT_EQ(UrlHost(url, false, true).View(), c.hostWithPort);
    EXPECT_EQ(UrlHost(url, true).View(), c.domain);
    EXPECT_EQ(UrlPort(url), c.port);
    EXPECT_EQ(UrlPath(url).View(), c.path);
  }
}

struct LevelsCase {
  const char* name;
  const char* url;
  int levels;
  std::string_view host;
  std::string_view domain;
};

// With levels 0, the host keeps its last two labels and the domain keeps one. Each added level
// keeps one more label, up to the whole host. Negative levels count as 0, and INT_MAX simply keeps
// everything.
TEST(UrlPartsTest, KeepsLabelsByLevel) {
  const LevelsCase cases[] = {
      {"levels 0", "http://a.b.c.d/x", 0, "c.d", "d"},
      {"levels 1", "http://a.b.c.d/x", 1, "b.c.d", "c.d"},
      {"levels 2", "http://a.b.c.d/x", 2, "a.b.c.d", "b.c.d"},
      {"levels 3", "http://a.b.c.d/x", 3, "a.b.c.d", "a.b.c.d"},
      {"negative levels count as 0", "http://a.b.c.d/x", -4, "c.d", "d"},
      {"largest levels", "http://a.b.c.d/x", INT_MAX, "a.b.c.d", "a.b.c.d"},
      {"every scheme removed", "HTTPS://A.B.C?u=http://x", 0, "b.c?u=x", "c?u=x"},
      {"port dropped", "x.a.b:81/p", 0, "a.b", "b"},
      {"single label", "localhost", 1, "localhost", "localhost"},
  };
  for (const LevelsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UrlHost(c.url, false, false, c.levels).View(), c.host);
    EXPECT_EQ(UrlHost(c.url, true, false, c.levels).View(), c.domain);
  }
  // With the port flag, the port stays on the shortened host.
  EXPECT_EQ(UrlHost("x.a.b:81/p", false, true, 0).View(), "a.b:81");
}

struct BetweenCase {
  const char* name;
  std::string source;
  std::string left;
  std::string right;
  int start;
  bool ignoreCase;
  std::string_view expected;
};

TEST(TextBetweenQuotedTest, CutsBetweenMarkers) {
  // As the quoted rows show, kQuotePlaceholder as a marker matches a double quote.
  const std::string quote = kQuotePlaceholder;
  // The result is the text between a left marker and the next right marker after it. Either marker
  // missing, or the two touching, gives an empty result, and a start below 1 searches from the
  // beginning.
  const BetweenCase cases[] = {
      {"same marker twice", "abcabc", "b", "b", 0, false, "ca"},
      {"no right marker", "abcabc", "a", "x", 0, false, ""},
      {"no left marker", "abcabc", "x", "c", 0, false, ""},
      {"markers touch", "abcabc", "a", "b", 0, false, ""},
      {"from a start position", "abcabc", "a", "c", 3, false, "b"},
      {"start below 1", "abcabc", "b", "b", -5, false, "ca"},
      {"empty source", "", "a", "b", 0, false, ""},
      {"quoted word", "say \"hi\" now", quote, quote, 0, false, "hi"},
      {"quoted attribute", "<a class=\"x\" href=\"u.html\">", "href=" + quote, quote, 0, false,
       "u.html"},
      {"ignoring case", "aXbYc", "x", "y", 0, true, "b"},
      {"case matters", "aXbYc", "x", "y", 0, false, ""},
      {"gbk second byte is the marker", std::string(kLowerBTrail) + "xbyb", "b", "b", 0, false,
       "y"},
      {"gbk second byte folds to the marker", std::string(kUpperBTrail) + "1b2b", "b", "b", 0, true,
       "2"},
  };
  for (const BetweenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextBetweenQuoted(Text(c.source), Text(c.left), Text(c.right), c.start, c.ignoreCase)
                  .View(),
              c.expected);
  }
}

}  // namespace
}  // namespace ch

namespace ch {
namespace {

// Inside square brackets the colons belong to the address, and only a ":" after the closing
// bracket starts the port. The unclosed-bracket row records what UrlHost, UrlPort and UrlPath give
// when no "]" follows.
TEST(UrlPartsTest, BracketedIpv6LiteralsKeepTheirColons) {
  const struct {
    const char* name;
    const char* url;
    std::string_view host;
    std::string_view hostWithPort;
    int port;
    std::string_view path;
  } cases[] = {
      {"loopback with port", "http://[::1]:8080/x", "[::1]", "[::1]:8080", 8080, "/x"},
      {"loopback", "http://[::1]/x?y", "[::1]", "[::1]", 80, "/x?y"},
      {"https in capitals", "HTTPS://[2001:DB8::1]", "[2001:db8::1]", "[2001:db8::1]", 443, "/"},
      {"empty port", "http://[::1]:/", "[::1]", "[::1]:", 0, "/"},
      {"no scheme", "[::1]:81/a", "[::1]", "[::1]:81", 81, "/a"},
      {"unclosed bracket", "http://[::1/x", "[", "[::1", 1, "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Text url(c.url);
    EXPECT_EQ(UrlHost(url).View(), c.host);
    EXPECT_EQ(UrlHost(url, false, true).View(), c.hostWithPort);
    EXPECT_EQ(UrlPort(url), c.port);
    EXPECT_EQ(UrlPath(url).View(), c.path);
  }
}

}  // namespace
}  // namespace ch
