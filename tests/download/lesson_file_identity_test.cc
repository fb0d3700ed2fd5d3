/*
 * Checks how a lesson's finished file is named and recognised in a folder. ChooseFinalName picks a
 * free name or reports the name that already holds this lesson, FindLessonFile looks for the
 * lesson's file under any title or extension, and ReadNote and WriteNote keep a source address
 * with a file. The fixture gives each test a fresh temporary folder. Put lays down files with or
 * without a source note, so each case states what the folder holds before the call.
 */
#include "lesson_file_identity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "file_notes.h"
#include "temp_directory.h"
#include "text/gbk_codec.h"

namespace ch {
namespace {

class FinalNameTest : public testing::Test {
 protected:
  void SetUp() override {
    Result<Folder> opened = Folder::Open(root_.Path());
    ASSERT_TRUE(opened.Ok()) << opened.Reason();
    folder_ = std::move(opened.Value());
  }
  // Writes a placeholder file, then marks it with the source note only when one is given; nullopt
  // leaves an unmarked file that belongs to no lesson.
  void Put(const std::string& name, const std::optional<std::string>& source) {
    std::ofstream(root_.Path() / name) << "video";
    if (source) {
      ASSERT_TRUE(WriteNote(folder_, name, kSourceNote, *source).Ok());
    }
  }
  // Titles are written here in UTF-8 and converted to GBK, the encoding ChooseFinalName takes its
  // title in, while expected names are compared as UTF-8 literals.
  Result<FinalName> Choose(int number, const std::string& utf8Title, const std::string& source) {
    return ChooseFinalName(folder_, number, Utf8ToGbk(utf8Title), source);
  }
  // Empties the folder between table cases, then reopens it through SetUp so folder_ is of the
  // recreated directory.
  void Clear() {
    std::filesystem::remove_all(root_.Path());
    std::filesystem::create_directory(root_.Path());
    SetUp();
  }

  TempDirectory root_;
  Folder folder_;
  const std::string address_ = "http://site/video/lesson1/index.m3u8";
};

TEST_F(FinalNameTest, FreeNameIsTaken) {
  const Result<FinalName> chosen = Choose(1, "序曲", address_);
  ASSERT_TRUE(chosen.Ok()) << chosen.Reason();
  EXPECT_EQ(chosen.Value().name, "第1课 序曲.mp4");
  EXPECT_FALSE(chosen.Value().alreadyThere);
}

TEST_F(FinalNameTest, AnotherLessonsFileGetsNumberedNames) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    std::string expected;
    bool alreadyThere;
  };
  const std::string other = "http://elsewhere/v.m3u8";
  // A name counts as this lesson's only when its note holds address_. A different or missing note
  // moves the choice to the next copy number, starting at (2), and alreadyThere tells whether the
  // returned name already holds the lesson.
  const Case cases[] = {
      {"ours", {{"第1课 序曲.mp4", address_}}, "第1课 序曲.mp4", true},
      {"other lesson", {{"第1课 序曲.mp4", other}}, "第1课 序曲 (2).mp4", false},
      {"unmarked file", {{"第1课 序曲.mp4", std::nullopt}}, "第1课 序曲 (2).mp4", false},
      {"two taken",
       {{"第1课 序曲.mp4", other}, {"第1课 序曲 (2).mp4", std::nullopt}},
       "第1课 序曲 (3).mp4",
       false},
      {"ours is the copy",
       {{"第1课 序曲.mp4", other}, {"第1课 序曲 (2).mp4", address_}},
       "第1课 序曲 (2).mp4",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    for (const auto& [name, source] : c.files) {
      Put(name, source);
    }
    const Result<FinalName> chosen = Choose(1, "序曲", address_);
    ASSERT_TRUE(chosen.Ok()) << chosen.Reason();
    EXPECT_EQ(chosen.Value().name, c.expected);
    EXPECT_EQ(chosen.Value().alreadyThere, c.alreadyThere);
  }
}

TEST_F(FinalNameTest, AFolderOrLinkOfTheNameIsNotOurs) {
  // A directory and a symbolic link, even one pointing at a file noted with address_, are both
  // passed over, so the first two names are taken and (3) is chosen.
  std::filesystem::create_directory(root_.Path() / "第1课 序曲.mp4");
  Put("target.mp4", address_);
  std::filesystem::create_symlink(root_.Path() / "target.mp4", root_.Path() / "第1课 序曲 (2).mp4");
  const Result<FinalName> chosen = Choose(1, "序曲", address_);
  ASSERT_TRUE(chosen.Ok()) << chosen.Reason();
  EXPECT_EQ(chosen.Value().name, "第1课 序曲 (3).mp4");
}

TEST_F(FinalNameTest, WhateverTheTitleTheNameIsOneEntryOfTheFolder) {
  // These titles go in raw, not through Utf8ToGbk, since ASCII reads the same in GBK; whatever
  // path pieces a title holds, the name must stay a single entry of the folder.
  for (const char* title : {"../../x", "/etc/passwd", ".", "..", "a/../../b"}) {
    SCOPED_TRACE(title);
    const Result<FinalName> chosen = ChooseFinalName(folder_, 1, title, address_);
    ASSERT_TRUE(chosen.Ok()) << chosen.Reason();
    EXPECT_EQ(chosen.Value().name.find('/'), std::string::npos);
    EXPECT_NE(chosen.Value().name, "..");
  }
}

// A lesson's finished file counts under any extension it was kept under, but a .part, a hidden
// file or another lesson's file never does.
TEST_F(FinalNameTest, TheLessonsFileIsFoundUnderAnyExtension) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    std::optional<std::string> found;
  };
  // nullopt means the lesson has no file. The number must match whole, so lesson 11's file is not
  // lesson 1's, while the title may differ from the current one.
  const Case cases[] = {
      {"an mp4", {{"第1课 序曲.mp4", address_}}, "第1课 序曲.mp4"},
      {"an flv copy", {{"第1课 序曲 (2).flv", address_}}, "第1课 序曲 (2).flv"},
      {"after a title change", {{"第1课 旧名.mkv", address_}}, "第1课 旧名.mkv"},
      {"a part", {{"第1课 序曲.mp4.part", address_}}, std::nullopt},
      {"a hidden file", {{".第1课 序曲.mp4.tmp", address_}}, std::nullopt},
      {"another lesson number", {{"第11课 序曲.mp4", address_}}, std::nullopt},
      {"another lesson's file", {{"第1课 序曲.flv", "http://elsewhere/v"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    for (const auto& [name, source] : c.files) {
      Put(name, source);
    }
    const Result<std::optional<std::string>> found = FindLessonFile(folder_, 1, address_);
    ASSERT_TRUE(found.Ok()) << found.Reason();
    EXPECT_EQ(found.Value(), c.found);
  }
}

TEST_F(FinalNameTest, TheSourceIsReadBackFromTheFileOrItsHiddenCompanion) {
  // A note written through WriteNote is read back the same way.
  Put("a.mp4", "http://one/a.m3u8");
  EXPECT_EQ(ReadNote(folder_, "a.mp4", kSourceNote), "http://one/a.m3u8");
  // What a file system without extended attributes keeps instead.
  std::ofstream(root_.Path() / "b.mp4") << "video";
  std::ofstream(root_.Path() / ".b.mp4.source") << "http://two/b.m3u8";
  EXPECT_EQ(ReadNote(folder_, "b.mp4", kSourceNote), "http://two/b.m3u8");
  std::ofstream(root_.Path() / "c.mp4") << "video";
  // A file with neither kind of note has no source.
  EXPECT_EQ(ReadNote(folder_, "c.mp4", kSourceNote), std::nullopt);
  // A source of over 10000 bytes must come back whole.
  const std::string longSource = "http://one/" + std::string(10000, 'q');
  Put("d.mp4", longSource);
  EXPECT_EQ(ReadNote(folder_, "d.mp4", kSourceNote), longSource);
}

TEST_F(FinalNameTest, NotingAFileThatIsNotThereNamesThePath) {
  // The failure reason carries the file's full path and the system's text for a missing file.
  const Status noted = WriteNote(folder_, "missing.mp4", kSourceNote, address_);
  ASSERT_FALSE(noted.Ok());
  EXPECT_EQ(noted.Reason(), "cannot read " + (root_.Path() / "missing.mp4").string() +
                                ": No such file or directory");
}

}  // namespace
}  // namespace ch
