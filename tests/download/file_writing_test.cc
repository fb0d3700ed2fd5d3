/*
 * Tests the free file helpers a download writes with: a whole-file write, a writer opened to
 * append that reports its size, and a rename. Each failure's reason has the form "cannot write
 * <path>: <system reason>" or "cannot rename <from> to <to>: <system reason>".
 */
#include "file_writing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_directory.h"

namespace ch {
namespace {

// Reads the file back as raw bytes, so no newline translation changes what is compared. A file
// that cannot be opened gives an empty string.
std::string Content(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(FileWritingTest, WritesAppendsAndRenames) {
  TempDirectory folder;
  const std::filesystem::path path = folder.Path() / "a.part";
  ASSERT_TRUE(WriteWholeFile(path, "hello ").Ok());
  // Append mode opens at the end of what WriteWholeFile left, so Size starts at 6, the length of
  // "hello ", and is 11 after "world".
  Result<FileWriter> writer = FileWriter::Open(path, FileWriter::Mode::kAppend);
  ASSERT_TRUE(writer.Ok()) << writer.Reason();
  EXPECT_EQ(writer.Value().Size(), 6u);
  ASSERT_TRUE(writer.Value().Write("world").Ok());
  EXPECT_EQ(writer.Value().Size(), 11u);
  ASSERT_TRUE(writer.Value().Close().Ok());
  // The rename happens only after Close has succeeded. Afterwards the content is found under the
  // new name and the .part name is gone.
  ASSERT_TRUE(RenameFile(path, folder.Path() / "a.mp4").Ok());
  EXPECT_EQ(Content(folder.Path() / "a.mp4"), "hello world");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(FileWritingTest, ErrorsNameThePathAndTheReason) {
  TempDirectory folder;
  std::ofstream(folder.Path() / "file") << "x";
  // This path lies below a regular file, so the system refuses it with "Not a directory".
  const std::filesystem::path belowFile = folder.Path() / "file" / "x";
  struct Case {
    const char* name;
    Status status;
    std::string expected;
  };
  // Opening /dev/full succeeds. Every write to it fails with "No space left on device", so the
  // error comes from Write rather than from Open.
  Result<FileWriter> full = FileWriter::Open("/dev/full", FileWriter::Mode::kAppend);
  ASSERT_TRUE(full.Ok()) << full.Reason();
  // Each status is made while the array is built, so every operation has already run before the
  // loop checks it. MakeFolder does not make the missing parent "no", which is why it fails.
  const Case cases[] = {
      {"disk full", full.Value().Write("bytes"), "cannot write /dev/full: No space left on device"},
      {"not a folder", WriteWholeFile(belowFile, "x"),
       "cannot write " + belowFile.string() + ": Not a directory"},
      {"missing folder", MakeFolder(folder.Path() / "no" / "such"),
       "cannot write " + (folder.Path() / "no" / "such").string() + ": No such file or directory"},
      {"rename of a missing file", RenameFile(folder.Path() / "missing", folder.Path() / "b"),
       "cannot rename " + (folder.Path() / "missing").string() + " to " +
           (folder.Path() / "b").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.status.Ok());
    EXPECT_EQ(c.status.Reason(), c.expected);
  }
}

}  // namespace
}  // namespace ch
