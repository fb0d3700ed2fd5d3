/*
 * Builds runtime error reports from a heading, an optional code line and an optional message line,
 * each ended by CRLF. It sends them to a presenter installed through SetRuntimeErrorPresenter, or
 * to standard error when none is installed. The presenter lives in one process-wide slot.
 * ReportFatalRuntimeError reports with code 0 and then ends the process.
 */
#include "text/runtime_error.h"

#include <charconv>
#include <cstdio>
#include <mutex>
#include <utility>

namespace ch {
namespace {

// 运行时出错!
constexpr char kReportHeading[] = "\xd4\xcb\xd0\xd0\xca\xb1\xb3\xf6\xb4\xed!\r\n\r\n";
// 错误代码：
constexpr char kCodeLabel[] = "\xb4\xed\xce\xf3\xb4\xfa\xc2\xeb\xa3\xba";
// 错误信息：
constexpr char kMessageLabel[] = "\xb4\xed\xce\xf3\xd0\xc5\xcf\xa2\xa3\xba";
// 分配 … 字节内存失败!
constexpr char kAllocationFailedBefore[] = "\xb7\xd6\xc5\xe4 ";
constexpr char kAllocationFailedAfter[] = " \xd7\xd6\xbd\xda\xc4\xda\xb4\xe6\xca\xa7\xb0\xdc!";
// 无法找到指定DLL库文件“ … ”中的输出命令“ … ”
constexpr char kUnboundBeforeLibrary[] =
    "\xce\xde\xb7\xa8\xd5\xd2\xb5\xbd\xd6\xb8\xb6\xa8"
    "DLL"
    "\xbf\xe2\xce\xc4\xbc\xfe\xa1\xb0";
constexpr char kUnboundBeforeRoutine[] =
    "\xa1\xb1\xd6\xd0\xb5\xc4\xca\xe4\xb3\xf6\xc3\xfc\xc1\xee\xa1\xb0";
constexpr char kUnboundAfterRoutine[] = "\xa1\xb1";

void WriteToStandardError(const Text& report) {
  // Flushing matters because ReportFatalRuntimeError then calls std::_Exit, which does not flush
  // stdio streams.
  std::fwrite(report.View().data(), 1, report.Size(), stderr);
  std::fflush(stderr);
}

// The installed presenter; the mutex guards installing and taking a copy, not the showing, so a
// presenter that waits for the user does not hold up other threads' reports.
struct PresenterSlot {
  std::mutex mutex;
  RuntimeErrorPresenter presenter;
};

PresenterSlot& Slot() {
  // A function-local static is built on first use, and that initialisation is thread-safe.
  static PresenterSlot slot;
  return slot;
}

RuntimeErrorPresenter CurrentPresenter() {
  PresenterSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  return slot.presenter;
}

}  // namespace

Text OutOfMemoryMessage(std::size_t requestedBytes) {
  char digits[24];
  // Twenty-four bytes hold the twenty digits of the largest 64-bit size_t; 1024 yields the first
  // label, "1024", then the second label.
  const auto result = std::to_chars(digits, digits + sizeof digits, requestedBytes);
  return ConcatText(kAllocationFailedBefore, std::string_view(digits, result.ptr - digits),
                    kAllocationFailedAfter);
}

Text UnboundRoutineMessage(const Text& library, const Text& routine) {
  return ConcatText(kUnboundBeforeLibrary, library, kUnboundBeforeRoutine, routine,
                    kUnboundAfterRoutine);
}

Text RuntimeErrorReportText(int code, const Text& message) {
  Text report = Text::Present(kReportHeading);
  // Code 0 leaves out the code line, so code 0 with an empty message gives the heading alone.
  if (code != 0) {
    report.Append(kCodeLabel);
    report.Append(IntToText(code).View());
    report.Append("\r\n\r\n");
  }
  if (!message.IsEmpty()) {
    report.Append(kMessageLabel);
    report.Append(message.View());
    report.Append("\r\n");
  }
  return report;
}

void ReportRuntimeError(int code, const Text& message) {
  const Text report = RuntimeErrorReportText(code, message);
  const RuntimeErrorPresenter presenter = CurrentPresenter();
  // An empty presenter, including one installed to reset the slot, falls back to standard error.
  if (presenter) {
    presenter(report);
  } else {
    WriteToStandardError(report);
  }
}

void ReportRuntimeError(const RuntimeError& error) {
  ReportRuntimeError(error.Code(), error.Message());
}

void SetRuntimeErrorPresenter(RuntimeErrorPresenter presenter) {
  PresenterSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.presenter = std::move(presenter);
}

void ReportFatalRuntimeError(const Text& message) {
  ReportRuntimeError(0, message);
  // std::_Exit skips destructors and atexit handlers, so nothing runs after the report.
  std::_Exit(-1);
}

}  // namespace ch
