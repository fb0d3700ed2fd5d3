/*
 * Runs the download window. Download adds a table row for each new key and enqueues every job on
 * the shared DownloadQueue. ShowProgress stores each reported progress in that key's row, then
 * redraws the row and the batch total. The row menu and the buttons send cancels and retries back
 * to the queue. Rows live in rows_ under DownloadKey and keep the table index they were inserted
 * at, so a retried lesson reuses its row. Closing asks before cancelling while the queue is busy,
 * unless CloseWithoutAsking has set its flag first.
 */
#include "download_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "qt_text.h"

namespace ch {
namespace {

// Table column indices; kColumnCount comes last, so it equals the number of columns.
enum Column { kLessonColumn, kProgressColumn, kStateColumn, kColumnCount };

constexpr QSize kInitialSize(640, 360);

// Uses MB from 1024 × 1024 bytes with one decimal, and KB below that with none: 3670016 bytes
// gives "3.5 MB" and 307200 gives "300 KB".
QString ByteAmount(double bytes) {
  if (bytes >= 1024.0 * 1024) {
    return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024), 0, 'f', 1);
  }
  return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 0);
}

QString Duration(double seconds) {
  // Negative values are clamped to 0 and then rounded. The hour field appears only from 3600 s: 65
  // gives "1:05" and 3725 gives "1:02:05".
  const long total = std::lround(std::max(0.0, seconds));
  return total >= 3600
             ? QStringLiteral("%1:%2:%3")
                   .arg(total / 3600)
                   .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
                   .arg(total % 60, 2, 10, QLatin1Char('0'))
             : QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

// Failed and cancelled count as finished too; every state except waiting and downloading does.
bool IsFinished(LessonState state) {
  return state != LessonState::kWaiting && state != LessonState::kDownloading;
}

// The share of the expected bytes that arrived, from 0 to 1; 0 while the total is unknown.
double BytesShare(const LessonProgress& progress) {
  // A missing or zero total gives 0 instead of a division by zero. std::min caps the share at 1
  // when more bytes arrive than expected.
  if (progress.bytesExpected && *progress.bytesExpected > 0) {
    return std::min(1.0, static_cast<double>(progress.bytesDone) / *progress.bytesExpected);
  }
  return 0;
}

// How far a lesson is, from 0 to 1; finished lessons count whole.
double ShareDone(const LessonProgress& progress) {
  // A failed or cancelled lesson counts as 1 here, so the batch total can reach full even though
  // not every file arrived.
  return IsFinished(progress.state) ? 1 : BytesShare(progress);
}

// The two states that leave the lesson's file in the folder.
bool EndedWithFile(LessonState state) {
  return state == LessonState::kDone || state == LessonState::kAlreadyThere;
}

QString LessonLabel(const DownloadJob& job) {
  return QStringLiteral("第%1课   ").arg(job.video.number) +
         ToQString(std::string_view(job.video.title));
}

}  // namespace

QString DownloadStateText(const LessonProgress& progress) {
  switch (progress.state) {
    case LessonState::kWaiting:
      return QStringLiteral("等待中");
    case LessonState::kDownloading: {
      // Shows the speed only when it is positive, and "下载中" otherwise. The time left is added only
      // when the queue reported one.
      QString text = progress.bytesPerSecond > 0 ? ByteAmount(progress.bytesPerSecond) + "/s"
                                                 : QStringLiteral("下载中");
      if (progress.secondsLeft) {
        text += QStringLiteral(" · 剩余 ") + Duration(*progress.secondsLeft);
      }
      return text;
    }
    case LessonState::kDone:
      return QStringLiteral("完成");
    case LessonState::kAlreadyThere:
      return QStringLiteral("已存在");
    case LessonState::kFailed:
      return QStringLiteral("失败：") + QString::fromStdString(progress.failure);
    case LessonState::kCancelled:
      return QStringLiteral("已取消");
  }
  // Reached only for a value outside the listed states.
  return {};
}

DownloadWindow::DownloadWindow(DownloadQueue& queue, QWidget* parent)
    : QWidget(parent, Qt::Window), queue_(queue) {
  setObjectName(QStringLiteral("下载"));
  setWindowTitle(QStringLiteral("下载"));
  resize(kInitialSize);
  BuildControls();
}

void DownloadWindow::BuildControls() {
  list_ = new QTableWidget(0, kColumnCount, this);
  list_->setObjectName(QStringLiteral("downloadList"));
  list_->setHorizontalHeaderLabels(
      {QStringLiteral("课程"), QStringLiteral("进度"), QStringLiteral("状态")});
  list_->verticalHeader()->hide();
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->horizontalHeader()->setSectionResizeMode(kLessonColumn, QHeaderView::Stretch);
  list_->horizontalHeader()->setSectionResizeMode(kProgressColumn, QHeaderView::Fixed);
  list_->horizontalHeader()->setSectionResizeMode(kStateColumn, QHeaderView::Interactive);
  list_->setColumnWidth(kProgressColumn, 140);
  list_->setColumnWidth(kStateColumn, 200);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, &DownloadWindow::ShowRowMenu);

  total_ = new QProgressBar(this);
  total_->setObjectName(QStringLiteral("totalProgress"));
  // A range of 0 to 1000 gives the total per-mille resolution; ShowTotal scales shares by 1000 to
  // match.
  total_->setRange(0, 1000);
  total_->setValue(0);
  totalLabel_ = new QLabel(this);
  totalLabel_->setObjectName(QStringLiteral("totalLabel"));
  cancelAll_ = new QPushButton(QStringLiteral("取消全部"), this);
  cancelAll_->setObjectName(QStringLiteral("cancelAllButton"));
  connect(cancelAll_, &QPushButton::clicked, this, [this] { queue_.CancelAll(); });
  openFolder_ = new QPushButton(QStringLiteral("打开文件夹"), this);
  openFolder_->setObjectName(QStringLiteral("openFolderButton"));
  connect(openFolder_, &QPushButton::clicked, this, &DownloadWindow::OpenFolder);

  rowMenu_ = new QMenu(this);
  rowMenu_->setObjectName(QStringLiteral("rowMenu"));

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(total_, 1);
  bottom->addWidget(totalLabel_);
  bottom->addWidget(cancelAll_);
  bottom->addWidget(openFolder_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(bottom);
}

void DownloadWindow::Download(const std::vector<DownloadJob>& jobs) {
  for (const DownloadJob& job : jobs) {
    const std::string key = DownloadKey(job);
    // A key already in rows_ has a row, even after its download has ended.
    const auto known = rows_.find(key);
    // A finished row is taken again; one still queued or downloading is not queued twice.
    if (known != rows_.end() && !IsFinished(known->second.progress.state)) {
      continue;
    }
    if (known == rows_.end()) {
      // A new row starts with a default progress. A known row keeps its table index and its last
      // progress until the queue reports again.
      rows_[key] = Row{AddRow(job), job, {}};
    }
    lastFolder_ = job.folder;
    queue_.Enqueue(job);
  }
  ShowTotal();
  // Shown and raised even when every job was skipped, so a repeated click brings the window
  // forward.
  show();
  raise();
}

// Rows are only ever inserted at the end, so the index returned stays the row's place in the
// table.
int DownloadWindow::AddRow(const DownloadJob& job) {
  const int index = list_->rowCount();
  list_->insertRow(index);
  list_->setItem(index, kLessonColumn, new QTableWidgetItem(LessonLabel(job)));
  auto* bar = new QProgressBar(list_);
  // A range of 0 to 0 makes Qt draw a busy indicator instead of a percentage.
  bar->setRange(0, 0);  // busy until the total is known
  list_->setCellWidget(index, kProgressColumn, bar);
  list_->setItem(index, kStateColumn, new QTableWidgetItem);
  return index;
}

void DownloadWindow::ShowProgress(const std::string& key, const LessonProgress& progress) {
  const auto found = rows_.find(key);
  // Progress for a key with no row is dropped.
  if (found == rows_.end()) {
    return;
  }
  found->second.progress = progress;
  ShowRow(found->second);
  ShowTotal();
}

void DownloadWindow::ShowRow(const Row& row) {
  const LessonProgress& progress = row.progress;
  auto* bar = static_cast<QProgressBar*>(list_->cellWidget(row.index, kProgressColumn));
  // A lesson that ended with its file shows full. A failed or cancelled one shows how far it got:
  // 40 of 100 MB shows 400.
  if (IsFinished(progress.state)) {
    bar->setRange(0, 1000);
    bar->setValue(EndedWithFile(progress.state) ? 1000
                                                : static_cast<int>(1000 * BytesShare(progress)));
  } else if (progress.bytesExpected && *progress.bytesExpected > 0) {
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(1000 * BytesShare(progress)));
  } else {
    // While the total is unknown, the bar goes back to busy.
    bar->setRange(0, 0);
  }
  QTableWidgetItem* state = list_->item(row.index, kStateColumn);
  state->setText(DownloadStateText(progress));
  // A failure shows its whole text on hover; every other state clears the tooltip.
  state->setToolTip(progress.state == LessonState::kFailed ? state->text() : QString());
}

void DownloadWindow::ShowTotal() {
  double done = 0;
  int finished = 0;
  double speed = 0;
  // Averages the rows' shares. With three rows, one done, one at half and one waiting, the bar
  // shows (1 + 0.5 + 0) / 3 × 1000 = 500. Only downloading rows add their speed, so a finished
  // row's last reported rate is not counted.
  for (const auto& [key, row] : rows_) {
    done += ShareDone(row.progress);
    finished += IsFinished(row.progress.state) ? 1 : 0;
    speed += row.progress.state == LessonState::kDownloading ? row.progress.bytesPerSecond : 0;
  }
  const int count = static_cast<int>(rows_.size());
  // An empty window shows 0 instead of dividing by zero.
  total_->setValue(count == 0 ? 0 : static_cast<int>(1000 * done / count));
  QString text = QStringLiteral("%1/%2 课").arg(finished).arg(count);
  if (speed > 0) {
    text += QStringLiteral("  ") + ByteAmount(speed) + QStringLiteral("/s");
  }
  totalLabel_->setText(text);
}

// A linear search over rows_. It returns nullptr when no row has that index, which includes the -1
// that rowAt gives for a click below the last row.
DownloadWindow::Row* DownloadWindow::RowAt(int index) {
  for (auto& [key, row] : rows_) {
    if (row.index == index) {
      return &row;
    }
  }
  return nullptr;
}

void DownloadWindow::ShowRowMenu(const QPoint& at) {
  Row* row = RowAt(list_->rowAt(at.y()));
  if (row == nullptr) {
    return;
  }
  const std::string key = DownloadKey(row->job);
  const LessonState state = row->progress.state;
  // The menu is rebuilt for each click; clearing it drops the previous row's actions and the
  // handlers connected to them.
  rowMenu_->clear();
  QAction* cancel = rowMenu_->addAction(QStringLiteral("取消"));
  cancel->setEnabled(!IsFinished(state));
  QAction* retry = rowMenu_->addAction(QStringLiteral("重试"));
  // Retry is offered only after a failure or a cancel. A lesson that is done or already there is
  // not downloaded again.
  retry->setEnabled(state == LessonState::kFailed || state == LessonState::kCancelled);
  // The key and job are copied into the handlers, which run after the popup has closed.
  const DownloadJob job = row->job;
  connect(cancel, &QAction::triggered, this, [this, key] { queue_.Cancel(key); });
  // Goes through Download, which queues the job again because its row is finished, and reuses the
  // same row.
  connect(retry, &QAction::triggered, this, [this, job] { Download({job}); });
  rowMenu_->popup(list_->viewport()->mapToGlobal(at));
}

void DownloadWindow::OpenFolder() {
  const QList<QTableWidgetItem*> selected = list_->selectedItems();
  // Prefers the selected row's folder, then the folder of the most recent Download call. An empty
  // path, as before any download, opens nothing.
  const Row* row = selected.isEmpty() ? nullptr : RowAt(selected.front()->row());
  const std::filesystem::path folder = row != nullptr ? row->job.folder : lastFolder_;
  if (!folder.empty()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  }
}

void DownloadWindow::CloseWithoutAsking() {
  // The flag is set before close() so that closeEvent skips the question.
  closingForGood_ = true;
  close();
}

void DownloadWindow::closeEvent(QCloseEvent* event) {
  // Asks only while something is queued or downloading. Any answer but Yes ignores the close, so
  // the window and its downloads carry on.
  if (!closingForGood_ && queue_.Busy()) {
    const auto answer =
        QMessageBox::question(this, QStringLiteral("下载"),
                              QStringLiteral("还有课程在下载。取消这些下载并关闭窗口吗？\n"
                                             "已下载的部分会保留，下次下载时接着下载。"));
    if (answer != QMessageBox::Yes) {
      event->ignore();
      return;
    }
    queue_.CancelAll();
  }
  QWidget::closeEvent(event);
}

}  // namespace ch
