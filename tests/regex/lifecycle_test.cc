// Copy, Dispose and Destroy, and instances used on several threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "match_list.h"
#include "regex/regex_object.h"

namespace ch {
namespace {

TEST(RegexLifecycleTest, CopyKeepsItsResultsWhenTheOriginalSearchesAgain) {
  RegexObject original;
  // The original searches again with other pattern, text and flags, and the copy must still answer
  // for "(b)" on "abab".
  ASSERT_TRUE(original.Create("(b)", "abab", false, true, true));
  const std::unique_ptr<RegexObject> copy = original.Copy();
  ASSERT_TRUE(original.Create("x", "xyz", true, true, false));

  EXPECT_EQ(copy->GetPattern(), Text("(b)"));
  EXPECT_EQ(copy->SearchedText(), Text("abab"));
  const std::vector<FoundMatch> expected = {{"b", 1}, {"b", 3}};
  EXPECT_EQ(FoundMatches(*copy), expected);
  EXPECT_EQ(copy->SubMatchCount(), 1);
  // Replacing through the copy works too, so the copy keeps the searched text and not only the
  // match list.
  EXPECT_EQ(copy->ReplaceMatches("[$1]").ToStdString(), "a[b]a[b]");

  EXPECT_EQ(original.GetPattern(), Text("x"));
  EXPECT_EQ(FoundTexts(original), std::vector<std::string>{"x"});
}

TEST(RegexLifecycleTest, OriginalKeepsItsResultsWhenTheCopyIsDestroyed) {
  RegexObject original;
  ASSERT_TRUE(original.Create("b", "abab"));
  // The copy is destroyed at once, and the original's matches, pattern and text must all remain.
  original.Copy()->Destroy();
  EXPECT_EQ(original.MatchCount(), 2);
  EXPECT_EQ(original.GetPattern(), Text("b"));
  EXPECT_EQ(original.SearchedText(), Text("abab"));
}

TEST(RegexLifecycleTest, DisposeDropsThePatternAndTextButKeepsTheMatches) {
  RegexObject regex;
  ASSERT_TRUE(regex.Create("(b)", "abab"));
  // Dispose keeps the match list but drops the pattern and text. SearchedText turns empty rather
  // than absent, and ReplaceMatches gives nothing.
  regex.Dispose();
  EXPECT_TRUE(regex.GetPattern().IsEmpty());
  EXPECT_TRUE(regex.ReplaceMatches("x").IsEmpty());
  EXPECT_FALSE(regex.SearchedText().IsAbsent());
  EXPECT_TRUE(regex.SearchedText().IsEmpty());
  const std::vector<FoundMatch> expected = {{"b", 1}, {"b", 3}};
  EXPECT_EQ(FoundMatches(regex), expected);
  // Sub-matches still answer after Dispose: group 1 of match 2 of "(b)" in "abab" is "b".
  EXPECT_EQ(regex.SubMatchText(2, 1).ToStdString(), "b");
}

TEST(RegexLifecycleTest, DestroyLeavesTheObjectAsNewlyBuilt) {
  RegexObject regex;
  ASSERT_TRUE(regex.Create("b", "abab"));
  regex.Destroy();
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_TRUE(regex.MatchText(1).IsEmpty());
  EXPECT_TRUE(regex.GetPattern().IsEmpty());
  // Destroy makes the text absent again, as on a new object, unlike Dispose.
  EXPECT_TRUE(regex.SearchedText().IsAbsent());
  ASSERT_TRUE(regex.Create("a", "abab"));
  EXPECT_EQ(regex.MatchCount(), 2);
}

TEST(RegexLifecycleTest, SearchedTextIsACopyAndAbsentStaysAbsent) {
  RegexObject regex;
  // Text() is an absent text. "x*" still finds its one empty match there, and the text stays
  // absent instead of becoming empty.
  EXPECT_TRUE(regex.Create("x*", Text()));
  EXPECT_TRUE(regex.SearchedText().IsAbsent());
  EXPECT_EQ(regex.MatchCount(), 1);
  {
    const Text text("abc");
    ASSERT_TRUE(regex.Create("b", text));
  }
  EXPECT_EQ(regex.SearchedText(), Text("abc"));
  EXPECT_EQ(regex.MatchText(1), Text("b"));
}

TEST(RegexLifecycleTest, CreateMayTakeItsOwnSearchedTextAsPattern) {
  RegexObject regex;
  ASSERT_TRUE(regex.Create("x", "a+"));
  // The pattern is the object's own SearchedText, which this same Create replaces. The result
  // shows "a+" was taken before the text became "caab".
  ASSERT_TRUE(regex.Create(regex.SearchedText(), "caab"));
  EXPECT_EQ(regex.GetPattern(), Text("a+"));
  EXPECT_EQ(FoundTexts(regex), std::vector<std::string>{"aa"});
  // The reverse case: the current searched text is passed back in as the new text.
  ASSERT_TRUE(regex.Create("b", regex.SearchedText()));
  EXPECT_EQ(regex.SearchedText(), Text("caab"));
  EXPECT_EQ(regex.MatchCount(), 1);
}

TEST(RegexLifecycleTest, TextHandedOverMatchesLikeACopiedOne) {
  Text text("abab");
  RegexObject regex;
  ASSERT_TRUE(regex.Create("b", std::move(text)));
  EXPECT_EQ(regex.SearchedText(), Text("abab"));
  const std::vector<FoundMatch> expected = {{"b", 1}, {"b", 3}};
  EXPECT_EQ(FoundMatches(regex), expected);
}

// Each thread searches with its own instance and with a copy of a shared one at the same time;
// every thread must see only its own results.
TEST(RegexLifecycleTest, InstancesAndCopiesWorkOnSeveralThreadsAtOnce) {
  RegexObject shared;
  // ignoreCase is off, and multiline and global keep their defaults, so there are two matches;
  // match 2, "<a href=2>y</a>", is 15 bytes.
  ASSERT_TRUE(shared.Create("<a href=.*?</a>", "<a href=1>x</a> <a href=2>y</a>", false));
  constexpr int kThreads = 4;
  // -1 marks a thread that never wrote its count.
  std::vector<int> counts(kThreads, -1);
  std::vector<std::unique_ptr<RegexObject>> copies;
  // All copies are made before any thread starts, so no thread touches the shared object itself.
  for (int i = 0; i < kThreads; ++i) {
    copies.push_back(shared.Copy());
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &counts, &copies] {
      RegexObject own;
      int found = 0;
      for (int round = 0; round < 200; ++round) {
        // Thread i searches (i+1)*10 letters 'a' with "a{10}", so each round finds i+1 matches. A
        // failed Create adds -1000, which spoils the total.
        const std::string text(static_cast<std::size_t>(i + 1) * 10, 'a');
        found += own.Create("a{10}", Text(text)) ? own.MatchCount() : -1000;
        // Each round adds the 15 bytes of match 2, read through this thread's own copy.
        found += static_cast<int>(copies[i]->MatchText(2).Size());
      }
      counts[i] = found;
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int i = 0; i < kThreads; ++i) {
    // For thread 0 this is 200 rounds of 1 + 15, or 3200. Any result picked up from another
    // thread's search changes the sum.
    EXPECT_EQ(counts[i], 200 * (i + 1 + 15));
  }
}

}  // namespace
}  // namespace ch
