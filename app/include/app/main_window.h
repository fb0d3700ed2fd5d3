// The program's one window: the URL box, the button that starts a harvest, the course list and
// its copy menu. Controls carry the names of the window description as object names:
// 透明标签1 (label), 编辑框1 (URL box), 按钮1 (button), 超级列表框1 (course list); the menu of
// copy commands is 复制. The list's popup (课程列表菜单) shows the four items of 复制, then a
// separator and the two download commands, whose lessons go to the download window 下载.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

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
class DownloadQueue;
class DownloadWindow;
class HarvestRunner;
class WindowMailbox;
class WindowThreadGate;
struct DownloadJob;
struct LessonProgress;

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
  // The download commands: the selected row's lesson (run-time error 4 without a selection, as
  // the copy commands give it), or every row's; each asks for a folder first.
  void DownloadSelected();
  void DownloadAll();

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
  void BuildListMenu();
  // A folder from Qt's own dialog, starting where the last one was chosen; empty on cancel.
  QString ChooseFolder();
  DownloadJob JobForRow(int row, const QString& folder) const;
  void Download(const std::vector<DownloadJob>& jobs);
  void ShowDownloadProgress(const std::string& key, const LessonProgress& progress);
  void StopDownloads();
  int SelectedRow() const;
  // The list and the arrays belong to the window thread alone; debug builds check it.
  void CheckWindowThread() const;
  void CopySelected(const TextArray& array);
  void CopyAll(const TextArray& array);

  Globals& globals_;
  std::unique_ptr<WindowThreadGate> gate_;
  WindowMailbox* mailbox_ = nullptr;
  CourseListModel* model_ = nullptr;
  QLabel* label_ = nullptr;
  QLineEdit* urlBox_ = nullptr;
  QPushButton* button_ = nullptr;
  QTableView* courseList_ = nullptr;
  QMenu* copyMenu_ = nullptr;
  QMenu* listMenu_ = nullptr;
  QString lastFolder_;
  std::unique_ptr<DownloadQueue> downloadQueue_;
  DownloadWindow* downloadWindow_ = nullptr;
  std::unique_ptr<HarvestRunner> runner_;
  // Closes the window when its X window is destroyed from outside.
  std::unique_ptr<DestroyedWindowWatch> destroyedWatch_;
};

}  // namespace ch
