// The open folder that every file of a download is made in: writes, appends, renames and
// removals relative to it, errors that name the path, and links planted at any name never
// followed out of it.
#include "folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_directory.h"

namespace ch {
namespace {

std::string Content(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Turns a Result into a plain Status, so that calls returning a Result can share a case table with
// calls returning a Status. Done{} marks success, and a failure keeps the Result's error.
template <class T>
Status StatusOf(const Result<T>& result) {
  return result.Ok() ? Status(Done{}) : Status(result.Error());
}

// Writes straight through std::filesystem, bypassing Folder, so a test can set up files that
// Folder then finds.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class FolderTest : public testing::Test {
 protected:
  // If the folder cannot be opened, this records a non-fatal failure and returns a default Folder,
  // so the test goes on to fail at its own checks rather than crash here.
  Folder Open() {
    Result<Folder> folder = Folder::Open(root_.Path() / "lessons");
    EXPECT_TRUE(folder.Ok()) << folder.Reason();
    return folder.Ok() ? std::move(folder.Value()) : Folder();
  }

  TempDirectory root_;
  // lessons_ is the folder under test. outside_ is its sibling: planted links point there, and it
  // must come out of each test unchanged.
  std::filesystem::path lessons_ = root_.Path() / "lessons";
  std::filesystem::path outside_ = root_.Path() / "outside";

  void SetUp() override {
    std::filesystem::create_directory(lessons_);
    std::filesystem::create_directory(outside_);
  }
};

TEST_F(FolderTest, WritesAppendsRenamesAndRemoves) {
  const Folder folder = Open();
  Result<FileWriter> made = folder.CreateFile("a.part");
  ASSERT_TRUE(made.Ok()) << made.Reason();
  ASSERT_TRUE(made.Value().Write("hello ").Ok());
  ASSERT_TRUE(made.Value().Close().Ok());
  Result<FileWriter> appended = folder.OpenToAppend("a.part");
  ASSERT_TRUE(appended.Ok()) << appended.Reason();
  // OpenToAppend reports the size already on disk, 6 for "hello ", before anything is written.
  EXPECT_EQ(appended.Value().Size(), 6u);
  ASSERT_TRUE(appended.Value().Write("world").Ok());
  ASSERT_TRUE(appended.Value().Close().Ok());

  // RenameUnlessTaken gives true when the file moved. It gives false without error when the target
  // name already exists, leaving both files as they were.
  Result<bool> renamed = folder.RenameUnlessTaken("a.part", "a.mp4");
  ASSERT_TRUE(renamed.Ok() && renamed.Value());
  EXPECT_EQ(Content(lessons_ / "a.mp4"), "hello world");
  WriteText(lessons_ / "b.part", "other");
  renamed = folder.RenameUnlessTaken("b.part", "a.mp4");
  ASSERT_TRUE(renamed.Ok());
  EXPECT_FALSE(renamed.Value());  // taken: nothing is replaced
  EXPECT_EQ(Content(lessons_ / "a.mp4"), "hello world");
  EXPECT_EQ(Content(lessons_ / "b.part"), "other");

  Result<std::optional<EntryFacts>> facts = folder.Look("a.mp4");
  ASSERT_TRUE(facts.Ok() && facts.Value());
  EXPECT_EQ(facts.Value()->kind, EntryFacts::Kind::kFile);
  EXPECT_EQ(facts.Value()->size, 11u);
  // Remove succeeds whether or not the entry exists, so calling it twice in a row is no error.
  EXPECT_TRUE(folder.Remove("a.mp4"));
  EXPECT_TRUE(folder.Remove("a.mp4"));  // nothing there is no error
  facts = folder.Look("a.mp4");
  ASSERT_TRUE(facts.Ok());
  EXPECT_FALSE(facts.Value());
}

TEST_F(FolderTest, ErrorsNameThePathAndTheReason) {
  const Folder folder = Open();
  WriteText(lessons_ / "file", "x");
  struct Case {
    const char* name;
    Status status;
    std::string expected;
  };
  // The calls use names relative to the folder, yet each reason names the full path, with the
  // folder's own path in front.
  const Case cases[] = {
      {"a folder in a file", StatusOf(Folder::Open(lessons_ / "file")),
       "cannot open the folder " + (lessons_ / "file").string() + ": Not a directory"},
      {"append to a missing file", StatusOf(folder.OpenToAppend("missing")),
       "cannot write " + (lessons_ / "missing").string() + ": No such file or directory"},
      {"a subfolder in a file", StatusOf(folder.OpenSubfolder("file", true)),
       "cannot open the folder " + (lessons_ / "file").string() + ": Not a directory"},
      {"rename of a missing file", folder.Rename("missing", "b"),
       "cannot rename " + (lessons_ / "missing").string() + " to " + (lessons_ / "b").string() +
           ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.status.Ok());
    EXPECT_EQ(c.status.Reason(), c.expected);
  }
}

// A link planted at any name the download uses leads nowhere: a new file replaces the link, and
// nothing outside the folder is written, renamed or removed.
TEST_F(FolderTest, PlantedLinksAreNeverFollowed) {
  const Folder folder = Open();
  WriteText(outside_ / "precious", "keep");
  // Four links are planted here. One leads to an existing file outside, one to a missing file
  // outside, one to a file that must be refused for append and read, and one to the outside
  // folder, taken as a subfolder.
  std::filesystem::create_symlink(outside_ / "precious", lessons_ / "video.tmp");
  std::filesystem::create_symlink(outside_ / "dangling", lessons_ / "video.part");
  std::filesystem::create_symlink(outside_ / "precious", lessons_ / "link.part");
  std::filesystem::create_symlink(outside_, lessons_ / ".staging");

  // CreateFile puts a regular file in place of a link instead of writing through it. For the
  // dangling link, the file it points at is never made.
  for (const char* name : {"video.tmp", "video.part"}) {
    SCOPED_TRACE(name);
    Result<FileWriter> made = folder.CreateFile(name);
    ASSERT_TRUE(made.Ok()) << made.Reason();
    ASSERT_TRUE(made.Value().Write("new").Ok());
    ASSERT_TRUE(made.Value().Close().Ok());
    EXPECT_FALSE(std::filesystem::is_symlink(lessons_ / name));
    EXPECT_EQ(Content(lessons_ / name), "new");
  }
  // Opening an existing link to append or to read fails rather than following it. Opening or
  // removing a folder through a link also fails.
  EXPECT_FALSE(folder.OpenToAppend("link.part").Ok());
  EXPECT_FALSE(folder.OpenToRead("link.part").Ok());
  EXPECT_FALSE(folder.OpenSubfolder(".staging", true).Ok());
  EXPECT_FALSE(folder.RemoveFolder(".staging").Ok());

  // A link inside a folder that is removed goes as a link.
  Result<Folder> staging = folder.OpenSubfolder(".real.staging", true);
  ASSERT_TRUE(staging.Ok()) << staging.Reason();
  // These links inside a real subfolder are removed together with the folder. What they point at
  // is left in place.
  std::filesystem::create_symlink(outside_, lessons_ / ".real.staging" / "segment-0.tmp");
  std::filesystem::create_symlink(outside_ / "precious", lessons_ / ".real.staging" / "journal");
  ASSERT_TRUE(folder.RemoveFolder(".real.staging").Ok());
  EXPECT_FALSE(std::filesystem::exists(lessons_ / ".real.staging"));

  // Last of all, the outside is unchanged: the file's content is kept, no dangling target was
  // made, and the outside folder still exists.
  EXPECT_EQ(Content(outside_ / "precious"), "keep");
  EXPECT_FALSE(std::filesystem::exists(outside_ / "dangling"));
  EXPECT_TRUE(std::filesystem::is_directory(outside_));
}

}  // namespace
}  // namespace ch
