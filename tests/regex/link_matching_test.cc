// The link pattern as the harvest uses it: ignore-case off, multiline on, global on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match_list.h"
#include "regex/regex_object.h"

namespace ch {
namespace {

// The lazy ".*?" ends each link at the first "</a>" after its opener. Since '.' stops at a line
// feed, a link broken across two lines is not found.
constexpr char kLinkPattern[] = "<a href=.*?</a>";
// 第一课 (the first lesson)
constexpr char kFirstLesson[] = "\xb5\xda\xd2\xbb\xbf\xce";

bool CreateAsHarvest(RegexObject& regex, const Text& section) {
  // These are the harvest's flags: ignore case off, multiline on, global on.
  return regex.Create(kLinkPattern, section, false, true, true);
}

struct LinkCase {
  const char* name;
  std::string section;
  std::vector<std::string> links;
};

TEST(RegexLinkMatchingTest, FindsEachCompleteLinkOnItsLine) {
  const std::string gbkLink = std::string("<a href=\"2.htm\">") + kFirstLesson + "</a>";
  const std::vector<LinkCase> cases = {
      {"two links on one line",
       "<td><a href=\"1.htm\">One</a></td><td><a href=\"2.htm\">Two</a></td>",
       {"<a href=\"1.htm\">One</a>", "<a href=\"2.htm\">Two</a>"}},
      {"capitals are another tag", "<A HREF=\"1.htm\">One</A>", {}},
      {"capital attribute only", "<a HREF=\"1.htm\">One</a>", {}},
      {"split by a line feed, then a later complete link",
       "<a href=\"1.htm\">\nOne</a>\n<a href=\"2.htm\">Two</a>",
       {"<a href=\"2.htm\">Two</a>"}},
      {"carriage return inside a link",
       "<a href=\"1.htm\">\rOne</a>",
       {"<a href=\"1.htm\">\rOne</a>"}},
      {"two openers before one closer",
       "<a href=\"1.htm\">One <a href=\"2.htm\">Two</a>",
       {"<a href=\"1.htm\">One <a href=\"2.htm\">Two</a>"}},
      {"ends at the first closer", "<a href=1>x</a>y</a>", {"<a href=1>x</a>"}},
      {"GBK title", "<td>" + gbkLink + "</td>", {gbkLink}},
      {"no link at all", "<table><tr><td>none</td></tr>", {}},
      {"empty section", "", {}},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    EXPECT_TRUE(CreateAsHarvest(regex, Text(c.section)));
    EXPECT_EQ(regex.MatchCount(), static_cast<int>(c.links.size()));
    EXPECT_EQ(FoundTexts(regex), c.links);
  }
}

TEST(RegexLinkMatchingTest, EachLinkGetsItsOwnOffset) {
  RegexObject regex;
  ASSERT_TRUE(CreateAsHarvest(regex, "<p><a href=1>a</a><a href=1>a</a>"));
  // Offsets count bytes. "<p>" puts the first link at 3, and each link is 15 bytes long, so the
  // second starts at 18.
  const std::vector<FoundMatch> expected = {{"<a href=1>a</a>", 3}, {"<a href=1>a</a>", 18}};
  EXPECT_EQ(FoundMatches(regex), expected);
}

// A section of `links` links of about 100 bytes each, all on one line.
std::string LongSection(int links) {
  // Each link is padded with spaces up to the next multiple of 100; a first row of 65 bytes, for
  // example, grows by 35. With 200,000 links the line is 20,000,000 bytes.
  std::string section;
  section.reserve(static_cast<std::size_t>(links) * 100);
  for (int i = 0; i < links; ++i) {
    const std::string link =
        "<a href=\"lesson" + std::to_string(i) + ".htm\">Lesson " + std::to_string(i) + "</a>";
    section += "<td class=\"row\">" + link + "</td>";
    section.append(100 - (section.size() % 100), ' ');
  }
  return section;
}

TEST(RegexLinkMatchingTest, MatchesEveryLinkOfATwentyMegabyteLine) {
  RegexObject regex;
  ASSERT_TRUE(CreateAsHarvest(regex, Text(LongSection(200'000))));
  ASSERT_EQ(regex.MatchCount(), 200'000);
  EXPECT_EQ(regex.MatchText(1).ToStdString(), "<a href=\"lesson0.htm\">Lesson 0</a>");
  EXPECT_EQ(regex.MatchText(200'000).ToStdString(),
            "<a href=\"lesson199999.htm\">Lesson 199999</a>");
}

TEST(RegexLinkMatchingTest, MatchesOneLinkAsLongAsTheWholeLine) {
  const std::string title(20'000'000, 'x');
  RegexObject regex;
  ASSERT_TRUE(CreateAsHarvest(regex, Text("<a href=1>" + title + "</a>")));
  ASSERT_EQ(regex.MatchCount(), 1);
  // The match is the title plus "<a href=1>", which is 10 bytes, and "</a>", which is 4, hence 14
  // more.
  EXPECT_EQ(regex.MatchText(1).Size(), title.size() + 14);
}

TEST(RegexLinkMatchingTest, ManyUnclosedOpenersGiveNoMatchAndNoFailure) {
  std::string section;
  // None of the 20,000 openers has a closer on this long line. Create must still succeed, and the
  // link after the line feed must still be found.
  for (int i = 0; i < 20'000; ++i) {
    section += "<a href=\"x.htm\">abc";
  }
  section += "\n<a href=\"last.htm\">Last</a>";
  RegexObject regex;
  EXPECT_TRUE(CreateAsHarvest(regex, Text(section)));
  EXPECT_EQ(FoundTexts(regex), std::vector<std::string>{"<a href=\"last.htm\">Last</a>"});
}

}  // namespace
}  // namespace ch
