// Run-time error reports as message boxes, raised on the window thread and on a worker.
#include "app/runtime_error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <atomic>
#include <thread>

#include "text/runtime_error.h"
#include "window_fixture.h"

namespace ch {
namespace {

QMessageBox* OpenErrorBox() {
  return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

}  // namespace

class RuntimeErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    fixture_ = std::make_unique<WindowFixture>();
    InstallRuntimeErrorBox(fixture_->Window());
  }
  void cleanup() {
    SetRuntimeErrorPresenter(nullptr);
    fixture_.reset();
  }

  void reportOnTheWindowThreadShowsTheBoxAndWaits() {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QTimer::singleShot(0, [&] {
      QMessageBox* box = OpenErrorBox();
      QVERIFY(box);
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      box->accept();
    });
    ReportRuntimeError(kIndexBelowOne, kIndexBelowOneMessage);
    QCOMPARE(caption, QStringLiteral("错误"));
    QCOMPARE(
        text,
        QStringLiteral(
            "运行时出错!\r\n\r\n错误代码：4\r\n\r\n错误信息：数组成员引用下标必须大于等于1\r\n"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  void reportOnAWorkerShowsTheBoxOnTheWindowThreadWhileTheWorkerWaits() {
    std::atomic<bool> returned{false};
    QString text;
    bool workerWaited = false;
    // The box runs its own event loop, so it is answered from a timer, not from this function.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      if (QMessageBox* box = OpenErrorBox()) {
        poll.stop();
        text = box->text();
        workerWaited = !returned;
        box->accept();
      }
    });
    poll.start(5);
    std::thread worker([&] {
      ReportRuntimeError(0, "worker");
      returned = true;
    });
    QTRY_VERIFY(returned);
    worker.join();
    QCOMPARE(text, QStringLiteral("运行时出错!\r\n\r\n错误信息：worker\r\n"));
    QVERIFY(workerWaited);
  }

  void closingTheWindowWhileAWorkersBoxIsOpenKeepsTheWorkerWaitingForIt() {
    fixture_->Window().show();
    std::atomic<bool> returned{false};
    bool closed = false;
    bool waitedWhileOpen = false;
    QString text;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      QMessageBox* box = OpenErrorBox();
      if (box == nullptr) {
        return;
      }
      poll.stop();
      // Inside the box's own event loop: the window closes, the box stays and still reads its
      // report, and the worker still waits for it.
      closed = fixture_->Window().close();
      QTest::qWait(50);
      waitedWhileOpen = !returned;
      text = box->text();
      box->accept();
    });
    poll.start(5);
    std::thread worker([&] {
      ReportRuntimeError(0, std::string(4000, 'x'));
      returned = true;
    });
    QTRY_VERIFY(returned);
    worker.join();
    QVERIFY(closed);
    QVERIFY(waitedWhileOpen);
    QCOMPARE(text, QStringLiteral("运行时出错!\r\n\r\n错误信息：") + QString(4000, 'x') +
                       QStringLiteral("\r\n"));
  }

  void afterTheWindowClosedAWorkersReportDoesNotWait() {
    fixture_->Window().show();
    QVERIFY(fixture_->Window().close());
    std::thread worker([] { ReportRuntimeError(1, "late"); });
    worker.join();  // would hang if the report waited for a window thread that no longer serves
    QVERIFY(OpenErrorBox() == nullptr);
  }

 private:
  std::unique_ptr<WindowFixture> fixture_;
};

}  // namespace ch

QTEST_MAIN(ch::RuntimeErrorBoxTest)
#include "runtime_error_box_test.moc"
