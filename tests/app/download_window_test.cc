// Downloads from the window on the offscreen platform: the popup's download items, the error
// without a selection, the folder dialog, and the download window's rows reaching their outcomes
// against a loopback course whose videos the demo site serves.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>

#include "course_site.h"
#include "fixture_site.h"
#include "http/page_access.h"
#include "temp_directory.h"
#include "text/runtime_error.h"
#include "window_fixture.h"

namespace ch {

class DownloadWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InitializePageAccess(); }

  void init() {
    demo_ = std::make_unique<DemoCourseSite>(3);
    QVERIFY(demo_->Start(0));
    fixture_ = std::make_unique<WindowFixture>();
    folder_ = std::make_unique<TempDirectory>();
  }

  // The window is destroyed first, while the demo site and the folder its downloads use still
  // exist.
  void cleanup() {
    fixture_.reset();
    demo_.reset();
    folder_.reset();
    SetRuntimeErrorPresenter(nullptr);
  }

  void thePopupShowsTheCopyItemsThenTheDownloadItems() {
    const auto* popup = fixture_->Window().findChild<QMenu*>(QStringLiteral("课程列表菜单"));
    QVERIFY(popup);
    QStringList items;
    for (const QAction* action : popup->actions()) {
      // Separators are recorded as "-" so the expected list shows where the copy items end and the
      // download items begin.
      items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    QCOMPARE(items,
             (QStringList{QStringLiteral("复制选中课程名称"), QStringLiteral("复制全部课程名称"),
                          QStringLiteral("复制选中课程地址"), QStringLiteral("复制全部课程地址"),
                          QStringLiteral("-"), QStringLiteral("下载选中课程…"),
                          QStringLiteral("下载全部课程…")}));
    // The menu of copy commands keeps its four items.
    QCOMPARE(fixture_->Window().findChild<QMenu*>(QStringLiteral("复制"))->actions().size(), 4);
  }

  void downloadingTheSelectionWithoutOneReportsErrorFourAndAsksNothing() {
    std::vector<std::string> reports;
    SetRuntimeErrorPresenter([&](const Text& report) { reports.emplace_back(report.View()); });
    bool dialogSeen = false;
    // Every 5 ms the timer looks for a modal file dialog, records it and rejects it, so an
    // unwanted dialog can neither block the test nor go unseen.
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        dialogSeen = true;
        dialog->reject();
      }
    });
    watch.start(5);
    // With no rows there is no selection, which gives error 4; DownloadAll with no rows reports
    // nothing, so exactly one report is expected.
    fixture_->Window().DownloadSelected();
    fixture_->Window().DownloadAll();  // no rows: nothing at all
    QTest::qWait(50);
    QCOMPARE(reports, (std::vector<std::string>{
                          std::string(RuntimeErrorReportText(4, kIndexBelowOneMessage).View())}));
    QVERIFY(!dialogSeen);
    // Neither call creates the download window.
    QVERIFY(DownloadWindow() == nullptr);
  }

  void everyRowReachesItsOutcomeAndASecondDownloadFindsTheFiles() {
    HarvestCourseWithAMissingVideo();
    ChooseFolderInTheDialog(folder_->Path());
    fixture_->Window().DownloadAll();

    QTableWidget* list = DownloadList();
    QVERIFY(list);
    // One row for each harvested lesson, the one whose video is missing included.
    QCOMPARE(list->rowCount(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(0), QStringLiteral("完成"), 30000);
    // Row 1 is lesson B, whose video the demo site lacks; its state text starts with the failure
    // prefix and names the 404.
    QTRY_VERIFY_WITH_TIMEOUT(StateOf(1).startsWith(QStringLiteral("失败：")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(2), QStringLiteral("完成"), 30000);
    QVERIFY2(StateOf(1).contains(QStringLiteral("404")), qPrintable(StateOf(1)));
    QCOMPARE(list->item(0, 0)->text(), QStringLiteral("第1课   A"));
    QCOMPARE(static_cast<QProgressBar*>(list->cellWidget(0, 1))->value(), 1000);
    // Downloaded files are named from the lesson label and the title, with .mp4.
    QVERIFY(std::filesystem::exists(folder_->Path() / "第1课 A.mp4"));
    QVERIFY(std::filesystem::exists(folder_->Path() / "第3课 C.mp4"));
    QCOMPARE(DownloadWindow()->findChild<QLabel*>(QStringLiteral("totalLabel"))->text(),
             QStringLiteral("3/3 课"));

    // The same lessons again, into the same folder: the files are there.
    ChooseFolderInTheDialog(folder_->Path());
    // A second DownloadAll into the same folder reuses the three rows; rows 0 and 2 now show the
    // already-present state because their files exist.
    fixture_->Window().DownloadAll();
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(0), QStringLiteral("已存在"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(2), QStringLiteral("已存在"), 30000);
    QCOMPARE(list->rowCount(), 3);
  }

  void cancellingEverythingMarksTheRowsCancelled() {
    // A 300 ms response delay keeps the downloads in progress long enough to cancel them.
    demo_->SetResponseDelay(300);
    HarvestCourseWithAMissingVideo();
    ChooseFolderInTheDialog(folder_->Path());
    fixture_->Window().DownloadAll();
    ChooseFolderInTheDialog(folder_->Path());
    fixture_->Window().DownloadAll();  // queued already: not queued twice
    QCOMPARE(DownloadList()->rowCount(), 3);
    QTest::mouseClick(DownloadWindow()->findChild<QPushButton*>(QStringLiteral("cancelAllButton")),
                      Qt::LeftButton);
    for (int row = 0; row < 3; ++row) {
      // Every row, the failing lesson's included, ends in the cancelled state.
      QTRY_COMPARE_WITH_TIMEOUT(StateOf(row), QStringLiteral("已取消"), 10000);
    }
  }

  void closingTheMainWindowClosesTheDownloadWindowAndStopsItsWork() {
    demo_->SetResponseDelay(300);
    HarvestCourseWithAMissingVideo();
    fixture_->Window().show();
    ChooseFolderInTheDialog(folder_->Path());
    fixture_->Window().DownloadAll();
    QVERIFY(DownloadWindow()->isVisible());
    // Closing the main window hides the download window at once, and with the 300 ms delay the
    // first lesson's file has not been written.
    QVERIFY(fixture_->Window().close());
    QVERIFY(!DownloadWindow()->isVisible());
    QVERIFY(!std::filesystem::exists(folder_->Path() / "第1课 A.mp4"));
  }

 private:
  // A course whose lessons A and C have demo videos, and B a video address the demo site lacks.
  void HarvestCourseWithAMissingVideo() {
    // The middle address points at lesson99 on a demo site built with three lessons, so that video
    // fails with 404.
    const std::string videos[] = {
        demo_->VideoAddress(1),
        "http://127.0.0.1:" + std::to_string(demo_->Port()) + "/video/lesson99/index.m3u8",
        demo_->VideoAddress(3)};
    const char* titles[] = {"A", "B", "C"};
    std::string links;
    for (int k = 0; k < 3; ++k) {
      const std::string path = "/lesson/" + std::to_string(k + 1);
      course_.Put(path, FixtureSite::LessonPage(videos[k]));
      links += "<a href=\"" + course_.Url(path) + "\">" + titles[k] + "</a>\n";
    }
    course_.Put("/course", FixtureSite::CoursePage(links));
    QSignalSpy finished(&fixture_->Window(), &MainWindow::harvestFinished);
    fixture_->Harvest(course_.Url("/course"));
    QVERIFY(WindowFixture::WaitForHarvest(finished));
  }

  // Answers the next folder dialog with `folder`, typed into it as a user would.
  void ChooseFolderInTheDialog(const std::filesystem::path& folder) {
    // Parented to the test object; it polls because the dialog is modal and opens inside the later
    // DownloadAll call, which does not return while the dialog is open.
    auto* watch = new QTimer(this);
    // folder is captured by value because the lambda runs after this function has returned.
    connect(watch, &QTimer::timeout, [watch, folder] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        return;
      }
      // The timer stops and deletes itself at the first dialog it finds, so it answers only one.
      watch->stop();
      watch->deleteLater();
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      // The path is typed into the dialog's file name field and confirmed with Return, as a user
      // would.
      name->setText(QString::fromStdString(folder.string()));
      QTest::keyClick(name, Qt::Key_Return);
    });
    watch->start(5);
  }

  QWidget* DownloadWindow() {
    return fixture_->Window().findChild<QWidget*>(QStringLiteral("下载"));
  }
  QTableWidget* DownloadList() {
    QWidget* window = DownloadWindow();
    return window ? window->findChild<QTableWidget*>(QStringLiteral("downloadList")) : nullptr;
  }
  QString StateOf(int row) {
    QTableWidget* list = DownloadList();
    // Returns an empty string while the list or the row is missing, so QTRY loops can poll before
    // rows appear; column 2 holds the state text.
    return list && list->item(row, 2) ? list->item(row, 2)->text() : QString();
  }

  // course_ is declared first, so it is destroyed after the fixture.
  FixtureSite course_;
  std::unique_ptr<DemoCourseSite> demo_;
  std::unique_ptr<WindowFixture> fixture_;
  std::unique_ptr<TempDirectory> folder_;
};

}  // namespace ch

QTEST_MAIN(ch::DownloadWindowTest)
#include "download_window_test.moc"
