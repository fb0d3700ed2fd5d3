// The run-time error report: the one error the user ever sees.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <utility>

#include "text/text.h"

namespace ch {

// Error codes and messages (GBK).
inline constexpr int kIndexAboveCount = 1;
inline constexpr int kIndexBelowOne = 4;
// 数组成员引用下标超出定义范围
inline constexpr char kIndexAboveCountMessage[] =
    "\xca\xfd\xd7\xe9\xb3\xc9\xd4\xb1\xd2\xfd\xd3\xc3\xcf\xc2\xb1\xea\xb3\xac\xb3\xf6\xb6\xa8\xd2"
    "\xe5\xb7\xb6\xce\xa7";
// 数组成员引用下标必须大于等于1
inline constexpr char kIndexBelowOneMessage[] =
    "\xca\xfd\xd7\xe9\xb3\xc9\xd4\xb1\xd2\xfd\xd3\xc3\xcf\xc2\xb1\xea\xb1\xd8\xd0\xeb\xb4\xf3\xd3"
    "\xda\xb5\xc8\xd3\xda"
    "1";

// The caption of the report's box: 错误
inline constexpr char kRuntimeErrorCaption[] = "\xb4\xed\xce\xf3";
// The start-up failures, reported with code 0 before the process ends.
// 载入窗口模板数据段出错!
inline constexpr char kLoadWindowTemplateFailedMessage[] =
    "\xd4\xd8\xc8\xeb\xb4\xb0\xbf\xda\xc4\xa3\xb0\xe5\xca\xfd\xbe\xdd\xb6\xce\xb3\xf6\xb4\xed!";
// 载入启动窗口失败
inline constexpr char kLoadStartWindowFailedMessage[] =
    "\xd4\xd8\xc8\xeb\xc6\xf4\xb6\xaf\xb4\xb0\xbf\xda\xca\xa7\xb0\xdc";

// "分配 N 字节内存失败!": the message for memory that cannot be obtained.
Text OutOfMemoryMessage(std::size_t requestedBytes);
// "无法找到指定DLL库文件“library”中的输出命令“routine”": a library routine that cannot be bound.
Text UnboundRoutineMessage(const Text& library, const Text& routine);

// A failed check: stops the operation that asked for it. Whoever catches it shows the report
// with ReportRuntimeError(error).
class RuntimeError : public std::exception {
 public:
  RuntimeError(int code, Text message) : code_(code), message_(std::move(message)) {}
  int Code() const { return code_; }
  const Text& Message() const { return message_; }
  const char* what() const noexcept override { return message_.CStr() ? message_.CStr() : ""; }

 private:
  int code_;
  Text message_;
};

// The report's text: "运行时出错!\r\n\r\n", then, when code != 0, "错误代码：" code "\r\n\r\n",
// then, when the message is not empty, "错误信息：" message "\r\n".
Text RuntimeErrorReportText(int code, const Text& message);

// Builds the report text and hands it to the installed presenter, which shows it and returns when
// the user has closed it. The default presenter writes it to standard error.
void ReportRuntimeError(int code, const Text& message);
void ReportRuntimeError(const RuntimeError& error);

// Installs how reports are shown (a message box in the window program); an empty function restores
// the default. The presenter may be called from any thread.
using RuntimeErrorPresenter = std::function<void(const Text& report)>;
void SetRuntimeErrorPresenter(RuntimeErrorPresenter presenter);

// Shows the report with code 0 and `message`, then ends the process with exit code -1 without
// running exit routines.
[[noreturn]] void ReportFatalRuntimeError(const Text& message);

}  // namespace ch
