/*
 * Checks the run-time error report. It covers the exact bytes RuntimeErrorReportText builds for
 * each mix of code and message, and that a failed TextArray check, once caught and handed to
 * ReportRuntimeError, reaches the installed presenter. It also checks that reports from several
 * threads all arrive, and that the default presenter writes to standard error. Finally it checks
 * that allocation failures and fatal reports end the process with exit code -1, which the death
 * tests see as 255. The fixture installs a recording presenter in SetUp and restores the default
 * in TearDown, so Reports() is read only after every reporting thread has been joined.
 */
#include "text/runtime_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "text/storage.h"
#include "text/text_array.h"

namespace ch {
namespace {

// 运行时出错!
constexpr char kHeading[] = "\xd4\xcb\xd0\xd0\xca\xb1\xb3\xf6\xb4\xed!\r\n\r\n";
// 错误代码：
constexpr char kCodeLabel[] = "\xb4\xed\xce\xf3\xb4\xfa\xc2\xeb\xa3\xba";
// 错误信息：
constexpr char kMessageLabel[] = "\xb4\xed\xce\xf3\xd0\xc5\xcf\xa2\xa3\xba";

// Catches every report while installed, and restores the default presenter afterwards.
class RuntimeErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The presenter may be called from any thread, so every push is taken under mutex_. The lambda
    // captures this, which stays valid only while the fixture lives, so TearDown must reinstall
    // the default before the fixture goes.
    SetRuntimeErrorPresenter([this](const Text& report) {
      std::lock_guard<std::mutex> lock(mutex_);
      reports_.push_back(report.ToStdString());
    });
  }
  void TearDown() override { SetRuntimeErrorPresenter(nullptr); }

  // Returns a copy taken under the lock, so the caller never reads the vector while a presenter
  // call is appending to it.
  std::vector<std::string> Reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> reports_;
};

TEST_F(RuntimeErrorTest, ReportBytes) {
  const struct {
    const char* name;
    int code;
    Text message;
    std::string expected;
  } cases[] = {
      {"code and message", 4, Text(kIndexBelowOneMessage),
       std::string(kHeading) + kCodeLabel + "4\r\n\r\n" + kMessageLabel + kIndexBelowOneMessage +
           "\r\n"},
      {"code 0 shows no code", 0, Text("m"), std::string(kHeading) + kMessageLabel + "m\r\n"},
      {"empty message shows no message", 1, Text(""),
       std::string(kHeading) + kCodeLabel + "1\r\n\r\n"},
      {"absent message", -7, Text(), std::string(kHeading) + kCodeLabel + "-7\r\n\r\n"},
      {"neither", 0, Text(), std::string(kHeading)},
  };
  // Each row pins one branch. A code of 0 drops the code section, and an empty or absent message
  // drops the message section, so "neither" is only the heading; -7 shows that negative codes are
  // printed, since only 0 is left out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RuntimeErrorReportText(c.code, c.message).View(), c.expected);
  }
}

TEST_F(RuntimeErrorTest, FailedCheckReachesThePresenter) {
  TextArray array;
  try {
    // At(0) on an empty array fails the lower-bound check, which throws kIndexBelowOne (4), so the
    // expected report is built with code 4 and its message.
    array.At(0);
  } catch (const RuntimeError& error) {
    ReportRuntimeError(error);
  }
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], RuntimeErrorReportText(4, kIndexBelowOneMessage).View());
}

TEST_F(RuntimeErrorTest, ReportsFromManyThreads) {
  std::vector<std::thread> threads;
  // Four threads of 50 reports each give the 200 counted below; a push lost to unlocked concurrent
  // access would show as a smaller count.
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      for (int k = 0; k < 50; ++k) {
        ReportRuntimeError(1, kIndexAboveCountMessage);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(Reports().size(), 200u);
}

// A plain TEST rather than the fixture, so no recording presenter is installed and the report goes
// through the default presenter into the captured standard error.
TEST(RuntimeErrorDefaultTest, DefaultPresenterWritesToStandardError) {
  testing::internal::CaptureStderr();
  ReportRuntimeError(0, Text("x"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), RuntimeErrorReportText(0, "x").View());
}

TEST(RuntimeErrorDefaultTest, MessagesForMemoryAndUnboundRoutines) {
  // 分配 12 字节内存失败!
  EXPECT_EQ(OutOfMemoryMessage(12).View(),
            "\xb7\xd6\xc5\xe4 12 \xd7\xd6\xbd\xda\xc4\xda\xb4\xe6\xca\xa7\xb0\xdc!");
  // 无法找到指定DLL库文件“a.dll”中的输出命令“F”
  EXPECT_EQ(UnboundRoutineMessage("a.dll", "F").View(),
            "\xce\xde\xb7\xa8\xd5\xd2\xb5\xbd\xd6\xb8\xb6\xa8"
            "DLL"
            "\xbf\xe2\xce\xc4\xbc\xfe\xa1\xb0"
            "a.dll"
            "\xa1\xb1\xd6\xd0\xb5\xc4\xca\xe4\xb3\xf6\xc3\xfc\xc1\xee\xa1\xb0"
            "F"
            "\xa1\xb1");
}

using RuntimeErrorDeathTest = ::testing::Test;

TEST_F(RuntimeErrorDeathTest, MemoryThatCannotBeObtainedEndsTheProcess) {
  // 1 << 62 chars is 4611686018427387904 bytes, which is not above PTRDIFF_MAX, so the request
  // passes the size check and reaches malloc; the death message expected below carries that byte
  // count.
  const std::size_t impossible = std::size_t{1} << 62;
  EXPECT_EXIT(DyingAllocator<char>().allocate(impossible), ::testing::ExitedWithCode(255),
              "4611686018427387904");
}

TEST_F(RuntimeErrorDeathTest, RequestAboveTheLargestObjectEndsTheProcess) {
  // With a 4-byte int, 2^62 elements exceed PTRDIFF_MAX / 4, and 2^62 * 4 would overflow size_t,
  // so DieOutOfMemory is given SIZE_MAX, which is 18446744073709551615 with a 64-bit size_t.
  EXPECT_EXIT(DyingAllocator<int>().allocate(std::size_t{1} << 62), ::testing::ExitedWithCode(255),
              "18446744073709551615");
}

TEST_F(RuntimeErrorDeathTest, FatalReportEndsWithoutExitRoutines) {
  // The atexit routine prints its marker only if exit routines run; the matcher requires that
  // marker to be absent from standard error, while the exit code must still be 255.
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("exit routine ran", stderr); });
        ReportFatalRuntimeError(Text("fatal"));
      },
      ::testing::ExitedWithCode(255), ::testing::Not(::testing::HasSubstr("exit routine ran")));
}

}  // namespace
}  // namespace ch
