#include "lesson_file_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "temp_directory.h"
#include "text/gbk_codec.h"

namespace ch {
namespace {

class FinalPathTest : public testing::Test {
 protected:
  void Put(const std::string& name, const std::optional<std::string>& source) {
    const std::filesystem::path path = folder_.Path() / name;
    std::ofstream(path) << "video";
    if (source) {
      ASSERT_TRUE(MarkLessonSource(path, *source).Ok());
    }
  }
  Result<FinalPath> Choose(int number, const std::string& utf8Title, const std::string& source) {
    return ChooseFinalPath(folder_.Path(), number, Utf8ToGbk(utf8Title), source);
  }

  TempDirectory folder_;
  const std::string address_ = "http://site/video/lesson1/index.m3u8";
};

TEST_F(FinalPathTest, FreeNameIsTaken) {
  const Result<FinalPath> chosen = Choose(1, "序曲", address_);
  ASSERT_TRUE(chosen.Ok()) << chosen.Reason();
  EXPECT_EQ(chosen.Value().path, folder_.Path() / "第1课 序曲.mp4");
  EXPECT_FALSE(chosen.Value().alreadyThere);
}

TEST_F(FinalPathTest, SameLessonIsAlreadyThere) {
  Put("第1课 序曲.mp4", address_);
  const Result<FinalPath> chosen = Choose(1, "序曲", address_);
  ASSERT_TRUE(chosen.Ok()) << chosen.Reason();
  EXPECT_EQ(chosen.Value().path, folder_.Path() / "第1课 序曲.mp4");
  EXPECT_TRUE(chosen.Value().alreadyThere);
}

TEST_F(FinalPathTest, AnotherLessonsFileGetsNumberedNames) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    std::string expected;
    bool alreadyThere;
  };
  const std::string other = "http://elsewhere/v.m3u8";
  const Case cases[] = {
      {"other lesson", {{"第1课 序曲.mp4", other}}, "第1课 序曲 (2).mp4", false},
      {"unmarked file", {{"第1课 序曲.mp4", std::nullopt}}, "第1课 序曲 (2).mp4", false},
      {"two taken",
       {{"第1课 序曲.mp4", other}, {"第1课 序曲 (2).mp4", std::nullopt}},
       "第1课 序曲 (3).mp4",
       false},
      {"ours is the copy",
       {{"第1课 序曲.mp4", other}, {"第1课 序曲 (2).mp4", "http://site/video/lesson1/index.m3u8"}},
       "第1课 序曲 (2).mp4",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_.Path());
    std::filesystem::create_directory(folder_.Path());
    for (const auto& [name, source] : c.files) {
      Put(name, source);
    }
    const Result<FinalPath> chosen = Choose(1, "序曲", address_);
    ASSERT_TRUE(chosen.Ok()) << chosen.Reason();
    EXPECT_EQ(chosen.Value().path, folder_.Path() / c.expected);
    EXPECT_EQ(chosen.Value().alreadyThere, c.alreadyThere);
  }
}

TEST_F(FinalPathTest, AFolderOrLinkOfTheNameIsNotOurs) {
  std::filesystem::create_directory(folder_.Path() / "第1课 序曲.mp4");
  Put("target.mp4", address_);
  std::filesystem::create_symlink(folder_.Path() / "target.mp4",
                                  folder_.Path() / "第1课 序曲 (2).mp4");
  const Result<FinalPath> chosen = Choose(1, "序曲", address_);
  ASSERT_TRUE(chosen.Ok()) << chosen.Reason();
  EXPECT_EQ(chosen.Value().path, folder_.Path() / "第1课 序曲 (3).mp4");
}

TEST_F(FinalPathTest, WhateverTheTitleTheFileStaysInTheFolder) {
  for (const char* title : {"../../x", "/etc/passwd", ".", "..", "a/../../b"}) {
    SCOPED_TRACE(title);
    const Result<FinalPath> chosen = ChooseFinalPath(folder_.Path(), 1, title, address_);
    ASSERT_TRUE(chosen.Ok()) << chosen.Reason();
    EXPECT_EQ(chosen.Value().path.parent_path(), folder_.Path());
    EXPECT_EQ(chosen.Value().path.lexically_normal().parent_path(), folder_.Path());
  }
}

TEST_F(FinalPathTest, TheSourceIsReadBackFromTheFileOrItsHiddenCompanion) {
  Put("a.mp4", "http://one/a.m3u8");
  EXPECT_EQ(LessonSource(folder_.Path() / "a.mp4"), "http://one/a.m3u8");
  // What a file system without extended attributes keeps instead.
  std::ofstream(folder_.Path() / "b.mp4") << "video";
  std::ofstream(folder_.Path() / ".b.mp4.source") << "http://two/b.m3u8";
  EXPECT_EQ(LessonSource(folder_.Path() / "b.mp4"), "http://two/b.m3u8");
  std::ofstream(folder_.Path() / "c.mp4") << "video";
  EXPECT_EQ(LessonSource(folder_.Path() / "c.mp4"), std::nullopt);
  const std::string longSource = "http://one/" + std::string(10000, 'q');
  Put("d.mp4", longSource);
  EXPECT_EQ(LessonSource(folder_.Path() / "d.mp4"), longSource);
}

TEST_F(FinalPathTest, MarkingAFileThatIsNotThereNamesThePath) {
  const Status marked = MarkLessonSource(folder_.Path() / "missing.mp4", address_);
  ASSERT_FALSE(marked.Ok());
  EXPECT_EQ(marked.Reason(), "cannot write " + (folder_.Path() / "missing.mp4").string() +
                                 ": No such file or directory");
}

}  // namespace
}  // namespace ch
