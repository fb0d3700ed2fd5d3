// The copy menu and its four commands, on the offscreen platform's clipboard.
#include <QApplication>
#include <QClipboard>
#include <QMenu>

#include "course_site.h"
#include "fixture_site.h"
#include "http/page_access.h"
#include "text/runtime_error.h"
#include "window_fixture.h"

namespace ch {

class CopyCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InitializePageAccess(); }

  void init() {
    // Lessons A, an untitled one, and B, with video addresses v1, v2 and v3.
    std::string links;
    // The second link's text is only markup, and the copy tests expect an empty name for it.
    const std::string titles[] = {"A", "<b>inner</b>", "B"};
    for (int k = 1; k <= 3; ++k) {
      const std::string path = "/lesson/" + std::to_string(k);
      site_.Put(path, FixtureSite::LessonPage("v" + std::to_string(k)));
      links += "<a href=\"" + site_.Url(path) + "\">" + titles[k - 1] + "</a>\n";
    }
    site_.Put("/course", FixtureSite::CoursePage(links));
    fixture_ = std::make_unique<WindowFixture>();
    // A known clipboard text lets the tests tell a command that copied nothing from one that left
    // the clipboard as it was.
    QApplication::clipboard()->setText(QStringLiteral("before"));
  }

  void cleanup() {
    fixture_.reset();
    // The presenter lambdas capture test-local vectors by reference, so the presenter is cleared
    // and no later report reaches a vector that is gone.
    SetRuntimeErrorPresenter(nullptr);
  }

  void copyAllPutsEveryElementWithALineBreakAfterEachOncePerUse() {
    HarvestOnce();
    fixture_->Window().CopyAllNames();
    // Each name is followed by CRLF, the last one included; the empty name still gets its own line
    // break.
    QCOMPARE(Clipboard(), QStringLiteral("A\r\n\r\nB\r\n"));
    // Each use copies the list as it is, not everything copied before.
    fixture_->Window().CopyAllNames();
    QCOMPARE(Clipboard(), QStringLiteral("A\r\n\r\nB\r\n"));
    fixture_->Window().CopyAllAddresses();
    QCOMPARE(Clipboard(), QStringLiteral("v1\r\nv2\r\nv3\r\n"));
  }

  void copyAllBeforeAnyHarvestPutsNothing() {
    fixture_->Window().CopyAllAddresses();
    // With no rows the clipboard ends up empty instead of keeping "before".
    QCOMPARE(Clipboard(), QString());
  }

  void copySelectedPutsOneElementWithoutLineBreak() {
    HarvestOnce();
    fixture_->SelectRow(2);
    fixture_->Window().CopySelectedName();
    QCOMPARE(Clipboard(), QStringLiteral("B"));
    fixture_->Window().CopySelectedAddress();
    QCOMPARE(Clipboard(), QStringLiteral("v3"));
    fixture_->SelectRow(1);
    fixture_->Window().CopySelectedName();
    // Row 1 is the lesson with an empty name, so the copy leaves an empty clipboard.
    QCOMPARE(Clipboard(), QString());
  }

  void copySelectedWithoutSelectionReportsErrorFourAndCopiesNothing() {
    std::vector<std::string> reports;
    SetRuntimeErrorPresenter([&](const Text& report) { reports.emplace_back(report.View()); });
    // One report comes from having no rows, the next from having rows but no selection; both give
    // error 4 and leave the clipboard untouched.
    fixture_->Window().CopySelectedAddress();  // before any harvest
    HarvestOnce();
    fixture_->Window().CopySelectedName();

    const std::string expected(RuntimeErrorReportText(4, kIndexBelowOneMessage).View());
    QCOMPARE(reports, (std::vector<std::string>{expected, expected}));
    QCOMPARE(Clipboard(), QStringLiteral("before"));
  }

  void afterTwoHarvestsTheSecondRunsRowsCopyTheFirstLessonsAgain() {
    HarvestOnce();
    HarvestOnce();
    // A second harvest appends its three rows after the first three instead of replacing them.
    QCOMPARE(fixture_->RowCount(), 6);
    // Row 3 is the first row of the second harvest, lesson A again.
    fixture_->SelectRow(3);
    fixture_->Window().CopySelectedName();
    QCOMPARE(Clipboard(), QStringLiteral("A"));
    fixture_->Window().CopyAllAddresses();
    QCOMPARE(Clipboard(), QStringLiteral("v1\r\nv2\r\nv3\r\nv1\r\nv2\r\nv3\r\n"));
  }

  void popupOpensBesideTheCursorAndRunsTheChosenCommandAfterClosing() {
    HarvestOnce();
    fixture_->Window().ShowCentred();
    fixture_->SelectRow(0);
    QPoint popupAt;
    // The popup runs its own event loop inside ShowCopyMenu, so the keys are sent from a
    // zero-delay timer that fires inside that loop.
    QTimer::singleShot(0, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      QVERIFY(popup);
      popupAt = popup->pos();
      // The third item: 复制选中课程地址.
      QTest::keyClick(popup, Qt::Key_Down);
      QTest::keyClick(popup, Qt::Key_Down);
      QTest::keyClick(popup, Qt::Key_Down);
      // Row 0 is selected, so the address the chosen item copies is v1.
      QTest::keyClick(popup, Qt::Key_Return);
    });
    const QPoint cursor = QCursor::pos();
    fixture_->Window().ShowCopyMenu();
    // The popup opens 3 pixels right of and 3 pixels below the cursor position read just before
    // ShowCopyMenu.
    QCOMPARE(popupAt, cursor + QPoint(3, 3));
    QCOMPARE(Clipboard(), QStringLiteral("before"));  // the command comes after the popup
    // QTRY_COMPARE keeps processing events until the queued command has run.
    QTRY_COMPARE(Clipboard(), QStringLiteral("v1"));
  }

  void dismissingThePopupRunsNothing() {
    HarvestOnce();
    fixture_->SelectRow(0);
    QTimer::singleShot(0, [] {
      QWidget* popup = QApplication::activePopupWidget();
      QVERIFY(popup);
      QTest::keyClick(popup, Qt::Key_Escape);
    });
    fixture_->Window().ShowCopyMenu();
    // Gives any command the popup might have queued time to run before the clipboard is checked.
    QTest::qWait(50);
    QCOMPARE(Clipboard(), QStringLiteral("before"));
  }

  void copiesDuringAHarvestSeeAConsistentPrefix() {
    // 300 lessons keep the harvest running long enough for many copies to overlap it.
    DemoCourseSite site(300);
    QVERIFY(site.Start(0));
    QSignalSpy finished(&fixture_->Window(), &MainWindow::harvestFinished);
    fixture_->Harvest(site.CourseAddress());
    QStringList expectedNames;
    for (const std::string& title : site.Titles()) {
      expectedNames << QString::fromStdString(title);
    }
    int copies = 0;
    for (;;) {
      fixture_->Window().CopyAllNames();
      // Splitting on CRLF leaves a final empty element when every name ends with a line break.
      QStringList names = Clipboard().split(QStringLiteral("\r\n"));
      QCOMPARE(names.takeLast(), QString());  // a line break after every name
      // Whenever the copy happens, the names are the first n titles in order, with no gap and no
      // half-added row.
      QCOMPARE(names, expectedNames.mid(0, names.size()));
      ++copies;
      if (names.size() == expectedNames.size()) {
        break;
      }
      // Lets the harvest progress for at most 5 ms between copies.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    qInfo("%d copies while the harvest ran", copies);
    QVERIFY(WindowFixture::WaitForHarvest(finished));
    QCOMPARE(fixture_->GlobalState().CourseNames->Size(), 300);
  }

 private:
  void HarvestOnce() {
    // The spy exists before Harvest starts, so a quickly emitted harvestFinished is not missed.
    QSignalSpy finished(&fixture_->Window(), &MainWindow::harvestFinished);
    fixture_->Harvest(site_.Url("/course"));
    QVERIFY(WindowFixture::WaitForHarvest(finished));
  }
  static QString Clipboard() { return QApplication::clipboard()->text(QClipboard::Clipboard); }

  FixtureSite site_;
  std::unique_ptr<WindowFixture> fixture_;
};

}  // namespace ch

QTEST_MAIN(ch::CopyCommandsTest)
#include "copy_commands_test.moc"
