// The command-line front end against the demo course site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "course_site.h"
#include "run_command.h"
#include "temp_directory.h"

namespace ch {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

TEST(CliTest, PrintsOneLinePerLessonInUtf8) {
  DemoCourseSite site(12);
  ASSERT_TRUE(site.Start(0));
  TempDirectory directory;
  const std::string output = directory.File("out");

  ASSERT_EQ(RunCommand({COURSE_HARVEST_CLI, site.CourseAddress()}, output), 0);

  std::string expected;
  for (int k = 1; k <= 12; ++k) {
    expected +=
        std::to_string(k) + "\t" + site.Titles()[k - 1] + "\t" + site.VideoAddress(k) + "\n";
  }
  EXPECT_EQ(ReadFile(output), expected);
}

TEST(CliTest, NoLessonsIsAFailureWithOneLineOfExplanation) {
  DemoCourseSite site(3);
  ASSERT_TRUE(site.Start(0));
  TempDirectory directory;
  const std::string output = directory.File("out");
  const std::string pageWithoutCourse = "http://127.0.0.1:" + std::to_string(site.Port()) + "/x";

  EXPECT_EQ(RunCommand({COURSE_HARVEST_CLI, pageWithoutCourse}, output), 1);
  const std::string printed = ReadFile(output);
  EXPECT_THAT(printed, ::testing::HasSubstr("no lessons found"));
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
  EXPECT_EQ(RunCommand({COURSE_HARVEST_CLI}, output), 2);
}

}  // namespace
}  // namespace ch
