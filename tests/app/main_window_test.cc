// The main window on the offscreen platform: its controls, the notice, harvests started by the
// button while the window keeps serving events, closing during a harvest, and the close that
// follows the destruction of its X window.
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include "course_site.h"
#include "fixture_site.h"
#include "http/page_access.h"
#include "raw_socket_server.h"
#include "window_fixture.h"

namespace ch {
namespace {

// Counts the close events a widget receives.
class CloseEventCounter : public QObject {
 public:
  // Number of Close events seen since the filter was installed; the destroyed-window test expects
  // 0 or 1.
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      ++count;
    }
    // Returns false so the close event still reaches the window and its own handling runs; the
    // filter only counts.
    return false;
  }
};

}  // namespace

// Each slot builds its own WindowFixture, so windows and globals never carry over from one slot to
// the next.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once, before any slot creates a window or starts a harvest.
  void initTestCase() { InitializePageAccess(); }

  void controlsCarryTheirNamesGeometryAndTexts() {
    WindowFixture fixture;
    MainWindow& window = fixture.Window();
    // The size is fixed at 480×224: minimum equals maximum, and there is no maximize button, while
    // the minimize and close buttons remain.
    QCOMPARE(window.size(), QSize(480, 224));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    // A new window stays hidden until ShowCentred is called.
    QVERIFY(!window.isVisible());

    // Controls are found by object name, as the fixture helpers do. A renamed object makes
    // findChild return null and fails here.
    const auto* label = window.findChild<QLabel*>(QStringLiteral("透明标签1"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("课程地址："));
    QCOMPARE(label->geometry(), QRect(8, 5, 56, 32));
    QCOMPARE(fixture.UrlBox()->geometry(), QRect(64, 10, 360, 24));
    QCOMPARE(fixture.UrlBox()->text(),
             QStringLiteral("http://127.0.0.1:8936/special/cuvocw/xifangyinyueshijiang.html"));
    QCOMPARE(fixture.Button()->geometry(), QRect(432, 10, 48, 24));
    QCOMPARE(fixture.Button()->text(), QStringLiteral("按钮"));
    QVERIFY(!fixture.Button()->isDefault());

    QTableView* list = fixture.CourseList();
    // The list spans x from -8 to 488, so it reaches 8 px beyond each side of the 480-wide window.
    QCOMPARE(list->geometry(), QRect(-8, 40, 496, 184));
    QCOMPARE(list->model()->columnCount(), 2);
    QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("课程名称"));
    QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("下载地址"));
    // The columns add up to 470 + 50 = 520, wider than the list's 496.
    QCOMPARE(list->columnWidth(0), 470);
    QCOMPARE(list->columnWidth(1), 50);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(list->showGrid());
    QVERIFY(list->horizontalHeader()->sectionsClickable());
    QVERIFY(!list->isSortingEnabled());
    QCOMPARE(fixture.RowCount(), 0);

    const auto* menu = window.findChild<QMenu*>(QStringLiteral("复制"));
    QVERIFY(menu);
    QStringList items;
    // Every action of the copy menu must be enabled and have no shortcut; their texts are
    // collected in order.
    for (const QAction* action : menu->actions()) {
      QVERIFY(action->isEnabled());
      QVERIFY(action->shortcut().isEmpty());
      items << action->text();
    }
    QCOMPARE(items,
             (QStringList{QStringLiteral("复制选中课程名称"), QStringLiteral("复制全部课程名称"),
                          QStringLiteral("复制选中课程地址"), QStringLiteral("复制全部课程地址")}));
    QVERIFY(!menu->isVisible());
  }

  void noticeComesBeforeTheWindow() {
    WindowFixture fixture;
    bool noticeSeen = false;
    bool windowHidden = false;
    // A zero timer fires inside the notice's modal event loop. There it records whether a box with
    // text is open and whether the window is still hidden, then accepts the box so ShowNotice can
    // return. If ShowNotice opens no modal box, noticeSeen stays false.
    QTimer::singleShot(0, [&] {
      auto* notice = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      noticeSeen = notice != nullptr && !notice->text().isEmpty();
      windowHidden = !fixture.Window().isVisible();
      if (notice) {
        notice->accept();
      }
    });
    fixture.Window().ShowNotice();
    QVERIFY(noticeSeen);
    QVERIFY(windowHidden);
    fixture.Window().ShowCentred();
    QVERIFY(fixture.Window().isVisible());
  }

  void buttonHarvestsWhileTheWindowServesEvents() {
    // Twelve lessons, matching the 12 rows and the 12 stored names and addresses checked below.
    DemoCourseSite site(12);
    QVERIFY(site.Start(0));
    WindowFixture fixture;
    fixture.Window().ShowCentred();
    fixture.Harvest(site.CourseAddress());

    // Rows arrive through the event loop, which QTRY_COMPARE keeps running.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.RowCount(), 12, 20000);
    // Row r holds lesson r+1: row 0 reads "第1课   " followed by Titles()[0], and the address column
    // shows nothing.
    for (int row = 0; row < 12; ++row) {
      QCOMPARE(fixture.RowLabel(row), QStringLiteral("第%1课   ").arg(row + 1) +
                                          QString::fromStdString(site.Titles()[row]));
      QVERIFY(fixture.CourseList()->model()->index(row, 1).data().toString().isEmpty());
    }
    // The fixture's own globals hold only this harvest's lessons.
    QCOMPARE(fixture.GlobalState().CourseNames->Size(), 12);
    QCOMPARE(fixture.GlobalState().CourseAddresses->Size(), 12);
    // At counts from one here: with Size 12, At(12) is the twelfth lesson's video address.
    QCOMPARE(std::string(fixture.GlobalState().CourseAddresses->At(12).View()),
             site.VideoAddress(12));
  }

  // Harvest clicks once and the second click follows at once. The runs go one after the other, so
  // the rows of both runs appear in sequence.
  void twoQuickPressesGiveTwoRunsOneAfterTheOther() {
    DemoCourseSite site(5);
    QVERIFY(site.Start(0));
    WindowFixture fixture;
    QSignalSpy finished(&fixture.Window(), &MainWindow::harvestFinished);
    fixture.Harvest(site.CourseAddress());
    QTest::mouseClick(fixture.Button(), Qt::LeftButton);
    QVERIFY(WindowFixture::WaitForHarvest(finished));

    // The second run's rows follow the first run's: 5 + 5 = 10, so row 5 is lesson 1 again and row
    // 9 is lesson 5.
    QCOMPARE(fixture.RowCount(), 10);
    QVERIFY(fixture.RowLabel(5).startsWith(QStringLiteral("第1课   ")));
    QVERIFY(fixture.RowLabel(9).startsWith(QStringLiteral("第5课   ")));
    QCOMPARE(fixture.GlobalState().CourseNames->Size(), 10);
    // Each run fetches the course page plus five lesson pages: 2 × 6 = 12.
    QCOMPARE(site.RequestLog().size(), size_t{12});
  }

  void aRowWhoseLessonHasNoAddressSaysWhyInItsToolTip() {
    FixtureSite site;
    site.Put("/good", FixtureSite::LessonPage("v1"));
    // /gone is never put on the site, so its lesson page is expected to come back as HTTP 404.
    site.Put("/course", FixtureSite::CoursePage("<a href=\"" + site.Url("/good") + "\">A</a>\n" +
                                                "<a href=\"" + site.Url("/gone") + "\">B</a>"));
    WindowFixture fixture;
    QSignalSpy finished(&fixture.Window(), &MainWindow::harvestFinished);
    fixture.Harvest(site.Url("/course"));
    QVERIFY(WindowFixture::WaitForHarvest(finished));

    QCOMPARE(fixture.RowCount(), 2);
    const QAbstractItemModel& model = *fixture.CourseList()->model();
    // The lesson that was found has no tooltip.
    QVERIFY(model.index(0, 0).data(Qt::ToolTipRole).isNull());
    // Both cells of the failed row carry the same reason, naming the status and the address.
    for (int column = 0; column < 2; ++column) {
      const QString toolTip = model.index(1, column).data(Qt::ToolTipRole).toString();
      QVERIFY2(toolTip.contains(QStringLiteral("HTTP 404")), qPrintable(toolTip));
      QVERIFY(toolTip.contains(QString::fromStdString(site.Url("/gone"))));
    }
    // The row itself is as every other: its label, an empty second column.
    QCOMPARE(fixture.RowLabel(1), QStringLiteral("第2课   B"));
    QVERIFY(model.index(1, 1).data().toString().isEmpty());
  }

  void closingDuringAHarvestStopsItWithoutWaitingForTheRequest() {
    // This server reads the request head and never answers, keeping the connection open until the
    // client drops it.
    RawSocketServer silent([](RawConnection& connection) {
      connection.ReadRequestHead();
      connection.WaitUntilClosed();
    });
    WindowFixture fixture;
    fixture.Window().ShowCentred();
    fixture.Harvest(silent.Url("/course"));
    // Waiting for the connection makes sure the close below happens while the request is still
    // hanging.
    QTRY_COMPARE(silent.ConnectionsAccepted(), 1);
    QTest::mouseClick(fixture.Button(), Qt::LeftButton);  // queued behind the hanging run

    QElapsedTimer clock;
    clock.start();
    // close() returning true means the close was accepted even with the request still pending.
    QVERIFY(fixture.Window().close());
    // Within the test's own time-out; the figure is printed, not judged.
    qInfo("closed after %lld ms", static_cast<long long>(clock.elapsed()));
    // No rows, since the course page never arrived. Still one connection, so the queued second run
    // never connected.
    QCOMPARE(fixture.RowCount(), 0);
    QCOMPARE(silent.ConnectionsAccepted(), 1);
  }

  // Only the first row closes the window: the event must be an xcb event, a DestroyNotify, aimed
  // at this window, and not sent by another client.
  void destroyedXWindowClosesTheWindow_data() {
    QTest::addColumn<QByteArray>("eventType");
    QTest::addColumn<int>("responseType");
    QTest::addColumn<bool>("ofTheWindow");
    QTest::addColumn<bool>("closes");
    const QByteArray xcb("xcb_generic_event_t");
    QTest::newRow("its X window destroyed") << xcb << int{XCB_DESTROY_NOTIFY} << true << true;
    QTest::newRow("another X window destroyed") << xcb << int{XCB_DESTROY_NOTIFY} << false << false;
    QTest::newRow("its X window unmapped") << xcb << int{XCB_UNMAP_NOTIFY} << true << false;
    // The 0x80 bit in response_type marks an event that another client sent with SendEvent, not
    // one the X server generated.
    QTest::newRow("a destruction another client sent")
        << xcb << int{XCB_DESTROY_NOTIFY | 0x80} << true << false;
    // The same numbers under another platform's event-type name must be ignored.
    QTest::newRow("another platform's event")
        << QByteArray("windows_generic_MSG") << int{XCB_DESTROY_NOTIFY} << true << false;
  }

  // The X window's events pass through the application's native event filters, as the xcb
  // platform hands them over; here they are made up for the offscreen window's id.
  void destroyedXWindowClosesTheWindow() {
    QFETCH(QByteArray, eventType);
    QFETCH(int, responseType);
    QFETCH(bool, ofTheWindow);
    QFETCH(bool, closes);
    WindowFixture fixture;
    MainWindow& window = fixture.Window();
    window.ShowCentred();
    CloseEventCounter closeEvents;
    window.installEventFilter(&closeEvents);
    // The offscreen window's own id; id + 1 stands for some other window.
    const WId id = window.internalWinId();
    QVERIFY(id != 0);

    // Zero-initialized. In a DestroyNotify, event is the window being told and window is the one
    // destroyed, so both are set to the same id.
    xcb_destroy_notify_event_t event{};
    event.response_type = static_cast<uint8_t>(responseType);
    event.event = event.window = static_cast<xcb_window_t>(ofTheWindow ? id : id + 1);
    qintptr result = 0;
    // The native filters must not consume the event, so the call returns false even when it leads
    // to a close.
    QVERIFY(!QAbstractEventDispatcher::instance()->filterNativeEvent(eventType, &event, &result));
    // Delivers posted events, so a close that is posted rather than sent is counted before the
    // checks.
    QCoreApplication::sendPostedEvents();

    QCOMPARE(closeEvents.count, closes ? 1 : 0);
    QCOMPARE(window.isVisible(), !closes);
  }
};

}  // namespace ch

// QTEST_MAIN creates a full QApplication, which the widgets and message boxes need.
QTEST_MAIN(ch::MainWindowTest)
#include "main_window_test.moc"
