// Harvests a 10,000-lesson course from the loopback demo site into the real main window on the
// offscreen platform, with the window thread running its event loop as the program does, and
// reports the longest stall of that loop and the memory the harvest takes; then downloads the
// videos of a 100-lesson course through the window's download window and reports the longest
// stall while they download.
#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "app/program.h"
#include "course_site.h"
#include "http/page_access.h"
#include "memory_use.h"
#include "tick_probe.h"
#include "timed_application.h"

namespace ch {
namespace {

// The row count the harvest must reach; CheckRows compares both the list and the arrays against
// it.
constexpr int kLessonCount = 10000;
// The lessons of the second course, every one of which must reach an outcome in the download
// window.
constexpr int kDownloadedLessons = 100;
// Far beyond any sane run; only keeps a broken harvest from hanging the benchmark.
constexpr int kGiveUpMilliseconds = 300000;

double Milliseconds(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// KiB to MiB as a fraction: 1536 KiB prints as 1.5.
double MiB(long kib) {
  return kib / 1024.0;
}

// Runs the window thread's loop until the list shows `rows` rows or the time runs out.
void ServeUntilRowsShown(QAbstractItemModel& model, int rows) {
  // A local loop, so the window thread turns its events while the benchmark waits, as it would
  // under QApplication::exec.
  QEventLoop loop;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, &loop, [&] {
    // >= rather than ==, so an insert that passes the count still ends the loop.
    if (model.rowCount() >= rows) {
      loop.quit();
    }
  });
  // The give-up timer quits the same loop, so a stuck harvest returns here with fewer rows and
  // CheckRows then reports it.
  QTimer::singleShot(kGiveUpMilliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Lets the freshly shown window lay itself out and paint before anything is measured.
void Settle() {
  QEventLoop loop;
  // 200 ms of events before any baseline is taken.
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
}

// Empty when the list and both arrays hold every lesson; else what is wrong.
std::string CheckRows(const QAbstractItemModel& model, const Globals& globals,
                      const DemoCourseSite& site) {
  // Checks run in order: row count, array sizes, last label, last video address; the first
  // mismatch is returned.
  if (model.rowCount() != kLessonCount) {
    return "the list shows " + std::to_string(model.rowCount()) + " rows";
  }
  if (globals.CourseNames->Size() != kLessonCount ||
      globals.CourseAddresses->Size() != kLessonCount) {
    return "the arrays hold " + std::to_string(globals.CourseNames->Size()) + " names and " +
           std::to_string(globals.CourseAddresses->Size()) + " addresses";
  }
  // The last lesson is row 9999 in the model but element 10000 in the 1-based arrays.
  const QString lastLabel = model.data(model.index(kLessonCount - 1, 0)).toString();
  // Built from the site's own last title, so the check follows whatever titles the site generates.
  const QString expected = QStringLiteral("第%1课   %2")
                               .arg(kLessonCount)
                               .arg(QString::fromStdString(site.Titles().back()));
  if (lastLabel != expected) {
    return "the last row reads '" + lastLabel.toStdString() + "'";
  }
  if (globals.CourseAddresses->At(kLessonCount).View() != site.VideoAddress(kLessonCount)) {
    return "the last video address is '" + globals.CourseAddresses->At(kLessonCount).ToStdString() +
           "'";
  }
  return "";
}

void PrintFigures(const TickProbe& probe, const DispatchFigures& dispatch, double harvestSeconds) {
  // Mean time of a served request; zero when none were served, which avoids dividing by zero.
  const double meanCall =
      dispatch.queuedCalls > 0 ? Milliseconds(dispatch.queuedCallsTotal) / dispatch.queuedCalls : 0;
  // Null when the value has no key in the enum, and then printed as "?".
  const char* longestType =
      QMetaEnum::fromType<QEvent::Type>().valueToKey(dispatch.longestEventType);
  std::printf("%d lessons harvested into the window in %.0f ms\n", kLessonCount,
              harvestSeconds * 1e3);
  std::printf("1 ms timer: %lld ticks, longest gap between ticks %.2f ms\n", probe.Ticks(),
              Milliseconds(probe.LongestGap()));
  std::printf("requests served on the window thread: %lld, longest %.3f ms, mean %.4f ms\n",
              dispatch.queuedCalls, Milliseconds(dispatch.longestQueuedCall), meanCall);
  std::printf("events dispatched: %lld, longest %.2f ms (%s)\n", dispatch.events,
              Milliseconds(dispatch.longestEvent), longestType ? longestType : "?");
}

void PrintMemory(long peakBefore, long residentBefore) {
  // Peak RSS only grows, so its growth is the harvest's high-water mark over the baseline; the
  // current RSS growth shows what stays allocated.
  const long peakAfter = PeakResidentKiB();
  const long residentAfter = CurrentResidentKiB();
  std::printf(
      "peak RSS %.1f MiB (%.1f MiB before the harvest, growth %.1f MiB); "
      "RSS now %.1f MiB (growth %.1f MiB); demo site in the same process\n",
      MiB(peakAfter), MiB(peakBefore), MiB(peakAfter - peakBefore), MiB(residentAfter),
      MiB(residentAfter - residentBefore));
}

// Answers the next folder dialog with `folder`, as a user types it.
void AnswerFolderDialog(const std::string& folder) {
  // Polls every 5 ms for the modal file dialog, because the folder dialog blocks in its own loop
  // until answered; the timer stops and deletes itself once it finds the dialog.
  auto* watch = new QTimer;
  QObject::connect(watch, &QTimer::timeout, [watch, folder] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      return;
    }
    watch->stop();
    watch->deleteLater();
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QString::fromStdString(folder));
    // Queued, so accept runs from the dialog's loop after this timeout handler has returned.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
  watch->start(5);
}

// The download window's rows that have an outcome.
int FinishedDownloads(const QWidget& window) {
  const auto* list = window.findChild<QTableWidget*>(QStringLiteral("downloadList"));
  int finished = 0;
  // A missing list counts as zero finished.
  for (int row = 0; list != nullptr && row < list->rowCount(); ++row) {
    // Column 2 holds each row's state; done, already present and failed all count, so failures
    // also end the wait.
    const QString state = list->item(row, 2)->text();
    finished += state == QStringLiteral("完成") || state == QStringLiteral("已存在") ||
                        state.startsWith(QStringLiteral("失败"))
                    ? 1
                    : 0;
  }
  return finished;
}

// The longest stall of the window thread while a 100-lesson course downloads through the download
// window; negative after printing why it failed.
double MeasureDownloadStall(TimedApplication& application) {
  // Its own site, globals and window, so nothing is shared with the harvest run.
  DemoCourseSite site(kDownloadedLessons);
  if (!site.Start(0)) {
    std::fprintf(stderr, "FAILED: the demo course site could not listen on a loopback port\n");
    return -1;
  }
  Globals globals;
  globals.CourseAddresses.emplace();
  globals.LinkMatcher = std::make_unique<RegexObject>();
  globals.CourseNames.emplace();
  MainWindow window(globals);
  window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))
      ->setText(QString::fromStdString(site.CourseAddress()));
  window.ShowCentred();
  bool harvested = false;
  // The harvest must finish before DownloadAll, which reads the arrays; this wait is not timed.
  QObject::connect(&window, &MainWindow::harvestFinished, [&] { harvested = true; });
  window.StartHarvest();
  while (!harvested) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // mkdtemp replaces the Xs in place with a fresh unique name.
  char folder[] = "/tmp/bench_window_download.XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    return -1;
  }
  // Armed before DownloadAll, which blocks in the folder dialog until the timer answers it.
  AnswerFolderDialog(folder);
  window.DownloadAll();
  // Looked up by object name after DownloadAll has created the download window.
  const auto* downloads = window.findChild<QWidget*>(QStringLiteral("下载"));
  TickProbe probe;
  const auto start = std::chrono::steady_clock::now();
  application.StartTiming();
  probe.Start();
  QEventLoop loop;
  QTimer check;
  // Polled every 20 ms rather than driven by a signal from the download window.
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (FinishedDownloads(*downloads) == kDownloadedLessons) {
      loop.quit();
    }
  });
  check.start(20);
  QTimer::singleShot(kGiveUpMilliseconds, &loop, &QEventLoop::quit);
  loop.exec();
  probe.Stop();
  application.StopTiming();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int done = FinishedDownloads(*downloads);
  // Removed before the result is judged, so a failed run leaves no folder behind.
  std::filesystem::remove_all(folder);
  if (done != kDownloadedLessons) {
    std::fprintf(stderr, "FAILED: %d of %d downloads finished\n", done, kDownloadedLessons);
    return -1;
  }
  std::printf("%d lessons downloaded through the download window in %.0f ms\n", done,
              seconds * 1e3);
  const char* longestType =
      QMetaEnum::fromType<QEvent::Type>().valueToKey(application.Figures().longestEventType);
  std::printf("1 ms timer: %lld ticks, longest gap %.2f ms; longest event %.2f ms (%s)\n",
              probe.Ticks(), Milliseconds(probe.LongestGap()),
              Milliseconds(application.Figures().longestEvent), longestType ? longestType : "?");
  // The stall is the larger of the longest tick gap and the longest single event.
  return Milliseconds(std::max(probe.LongestGap(), application.Figures().longestEvent));
}

int RunBenchmark(TimedApplication& application) {
  // Page access is set up before any thread starts, as the program itself does.
  InitializePageAccess();
  DemoCourseSite site(kLessonCount);
  if (!site.Start(0)) {
    std::fprintf(stderr, "FAILED: the demo course site could not listen on a loopback port\n");
    return 1;
  }
  Globals globals;
  globals.CourseAddresses.emplace();
  globals.LinkMatcher = std::make_unique<RegexObject>();
  globals.CourseNames.emplace();
  MainWindow window(globals);
  auto* urlBox = window.findChild<QLineEdit*>(QStringLiteral("编辑框1"));
  auto* button = window.findChild<QPushButton*>(QStringLiteral("按钮1"));
  auto* courseList = window.findChild<QTableView*>(QStringLiteral("超级列表框1"));
  // The controls are found by the object names the window gives them; a renamed control fails the
  // benchmark here.
  if (urlBox == nullptr || button == nullptr || courseList == nullptr) {
    std::fprintf(stderr, "FAILED: the window lacks its URL box, button or course list\n");
    return 1;
  }
  QAbstractItemModel& model = *courseList->model();
  urlBox->setText(QString::fromStdString(site.CourseAddress()));
  window.ShowCentred();
  // Baselines are taken after settling, so layout and first painting stay out of the harvest's
  // figures.
  Settle();

  const long peakBefore = PeakResidentKiB();
  const long residentBefore = CurrentResidentKiB();
  bool harvestFinished = false;
  QObject::connect(&window, &MainWindow::harvestFinished, [&] { harvestFinished = true; });
  TickProbe probe;
  const auto start = std::chrono::steady_clock::now();
  application.StartTiming();
  probe.Start();
  // The click goes through the same signal as a user's click, reaching StartHarvest.
  button->click();
  // Timing stops once every row is shown. The harvest may still be ending, so the loop below waits
  // for harvestFinished before the arrays are checked.
  ServeUntilRowsShown(model, kLessonCount);
  probe.Stop();
  application.StopTiming();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  while (!harvestFinished) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  PrintFigures(probe, application.Figures(), seconds);
  PrintMemory(peakBefore, residentBefore);
  const std::string fault = CheckRows(model, globals, site);
  if (!fault.empty()) {
    std::fprintf(stderr, "FAILED: %s, expected %d lessons\n", fault.c_str(), kLessonCount);
    return 1;
  }
  // Kept now because the download part calls StartTiming again, which clears the figures.
  const auto stall = std::max(probe.LongestGap(), application.Figures().longestEvent);
  const double downloadStall = MeasureDownloadStall(application);
  if (downloadStall < 0) {
    return 1;
  }
  // The goal lines are printed only after both parts have passed their checks.
  std::printf("goal window_max_stall_ms %.2f < 50\n", Milliseconds(stall));
  std::printf("goal window_max_stall_during_download_ms %.2f < 50\n", downloadStall);
  return 0;
}

}  // namespace
}  // namespace ch

int main(int argc, char** argv) {
  // Offscreen unless the caller chose a platform, so the benchmark runs without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Constructed before any widget, as QApplication requires; it times every event the windows
  // dispatch.
  ch::TimedApplication application(argc, argv);
  return ch::RunBenchmark(application);
}
