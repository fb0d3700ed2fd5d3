// The program's one window: the URL box, the button that starts a harvest, the course list and
// its copy menu. Controls carry the names of the window description as object names:
// 透明标签1 (label), 编辑框1 (URL box), 按钮1 (button), 超级列表框1 (course list); the popup
// menu is 复制.
#pragma once

#include <QWidget>
#include <memory>

#include "app/program.h"
#include "harvest/harvest.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace ch {

class CourseListModel;
class DestroyedWindowWatch;
class HarvestRunner;
class WindowThreadGate;

class MainWindow : public QWidget, private HarvestWindow {
  Q_OBJECT

 public:
  // The course site the URL box points at when the program starts.
  static const char kDefaultCourseAddress[];

  // Builds the window hidden, with every control; `globals` must outlive it.
  explicit MainWindow(Globals& globals, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The notice a new user sees before the window appears; returns when it has been closed.
  void ShowNotice();
  // Shows the window centred on its screen.
  void ShowCentred();

  // The button's handler: queues a harvest of the URL box's address.
  void StartHarvest();
  // The list's right-click handler: pops up 复制 next to the cursor and runs the chosen command
  // once the popup has closed.
  void ShowCopyMenu();
  // The copy commands.
  void CopySelectedName();
  void CopySelectedAddress();
  void CopyAllNames();
  void CopyAllAddresses();

  // Stops serving the harvest, aborts the run in progress and waits for its worker; safe to call
  // more than once. Closing the window stops serving and aborts at once; the wait comes here or
  // with the window's end.
  void StopHarvest();

 signals:
  // The last queued harvest has ended, every row it added is shown and none is queued.
  void harvestFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Text ReadCourseAddress() override;
  void AddLesson(const Lesson& lesson) override;

  void BuildControls();
  void BuildCopyMenu();
  int SelectedRow() const;
  // The list and the arrays belong to the window thread alone; debug builds check it.
  void CheckWindowThread() const;
  void CopySelected(const TextArray& array);
  void CopyAll(const TextArray& array);

  Globals& globals_;
  std::unique_ptr<WindowThreadGate> gate_;
  CourseListModel* model_ = nullptr;
  QLabel* label_ = nullptr;
  QLineEdit* urlBox_ = nullptr;
  QPushButton* button_ = nullptr;
  QTableView* courseList_ = nullptr;
  QMenu* copyMenu_ = nullptr;
  std::unique_ptr<HarvestRunner> runner_;
  // Closes the window when its X window is destroyed from outside.
  std::unique_ptr<DestroyedWindowWatch> destroyedWatch_;
};

}  // namespace ch
