// A main window over globals of its own, with helpers to reach its controls by object name.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "app/main_window.h"
#include "app/program.h"

namespace ch {

class WindowFixture {
 public:
  WindowFixture() {
    globals_.CourseAddresses.emplace();
    globals_.LinkMatcher = std::make_unique<RegexObject>();
    globals_.CourseNames.emplace();
    window_ = std::make_unique<MainWindow>(globals_);
  }

  MainWindow& Window() { return *window_; }
  Globals& GlobalState() { return globals_; }
  QLineEdit* UrlBox() { return window_->findChild<QLineEdit*>(QStringLiteral("编辑框1")); }
  QPushButton* Button() { return window_->findChild<QPushButton*>(QStringLiteral("按钮1")); }
  QTableView* CourseList() {
    return window_->findChild<QTableView*>(QStringLiteral("超级列表框1"));
  }
  int RowCount() { return CourseList()->model()->rowCount(); }
  QString RowLabel(int row) { return CourseList()->model()->index(row, 0).data().toString(); }
  void SelectRow(int row) { CourseList()->selectRow(row); }

  // Sets the URL box and presses the button, as a user would.
  void Harvest(const std::string& address) {
    UrlBox()->setText(QString::fromStdString(address));
    QTest::mouseClick(Button(), Qt::LeftButton);
  }
  // Serves the window's events until the harvest the spy watches has finished.
  static bool WaitForHarvest(QSignalSpy& finished) {
    return !finished.isEmpty() || finished.wait(kHarvestWaitMs);
  }

  static constexpr int kHarvestWaitMs = 60000;

 private:
  Globals globals_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace ch
