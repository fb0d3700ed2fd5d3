// The window "下载": one row per queued lesson with its progress, speed, time left and outcome,
// the batch's total below, and buttons to cancel everything and to open the folder. It is not
// modal: the main window stays usable while it shows. Object names, for the tests: downloadList,
// totalProgress, totalLabel, cancelAllButton, openFolderButton; the rows' menu is rowMenu.
#pragma once

#include <QWidget>
#include <map>
#include <string>

#include "download/download_progress.h"
#include "download_queue.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace ch {

class DownloadWindow : public QWidget {
 public:
  // A window over `queue`, which must outlive it; `parent` is the main window.
  DownloadWindow(DownloadQueue& queue, QWidget* parent);

  // Queues the lessons and shows a row for each one that was not already queued or downloading.
  void Download(const std::vector<DownloadJob>& jobs);
  // A lesson's progress, on the window thread.
  void ShowProgress(const std::string& key, const LessonProgress& progress);
  // Closes without asking: the main window is closing and has cancelled every download.
  void CloseWithoutAsking();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Row {
    int index = 0;
    DownloadJob job;
    LessonProgress progress;
  };

  void BuildControls();
  int AddRow(const DownloadJob& job);
  void ShowRow(const Row& row);
  void ShowTotal();
  void ShowRowMenu(const QPoint& at);
  Row* RowAt(int index);
  void OpenFolder();

  DownloadQueue& queue_;
  std::map<std::string, Row> rows_;
  std::filesystem::path lastFolder_;
  bool closingForGood_ = false;
  QTableWidget* list_ = nullptr;
  QProgressBar* total_ = nullptr;
  QLabel* totalLabel_ = nullptr;
  QPushButton* cancelAll_ = nullptr;
  QPushButton* openFolder_ = nullptr;
  QMenu* rowMenu_ = nullptr;
};

// The text of a lesson's progress or outcome as the window's rows show it: "等待中",
// "1.2 MB/s · 剩余 0:11", "完成", "已存在", "失败：reason", "已取消".
QString DownloadStateText(const LessonProgress& progress);

}  // namespace ch
