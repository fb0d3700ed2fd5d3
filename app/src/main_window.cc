/*
 * Builds the harvest window: a URL box, a start button, a two-column course list, and a
 * right-click menu for copying names or addresses and for starting downloads. A HarvestRunner is
 * handed the window as its HarvestWindow. ReadCourseAddress and AddLesson pass their work through
 * the WindowThreadGate, so it runs on the window thread while the caller waits; the finish
 * callback and download progress go through the WindowMailbox without waiting. Each lesson lands
 * in three places kept in step: the list model and the shared CourseNames and CourseAddresses
 * arrays, whose 1-based element is the model's row plus one. Closing refuses further gate requests
 * and asks the worker to stop; StopHarvest joins it later.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QThread>
#include <limits>

#include "clipboard.h"
#include "course_list_model.h"
#include "destroyed_window_watch.h"
#include "download_queue.h"
#include "download_window.h"
#include "harvest/harvest_runner.h"
#include "lesson_problem_text.h"
#include "qt_text.h"
#include "text/runtime_error.h"
#include "window_mailbox.h"
#include "window_thread_gate.h"

namespace ch {
namespace {

// The window's outer size, frame included, and its client area: the controls' coordinates are
// client coordinates.
constexpr QSize kOuterSize(496, 260);
// setFixedSize takes the client size; kOuterSize serves only to centre the window with its frame
// counted.
constexpr QSize kClientSize(480, 224);
// Pixel widths given to list columns 0 and 1.
constexpr int kTitleColumnWidth = 470;
constexpr int kAddressColumnWidth = 50;

}  // namespace

// Put into the URL box at start and read as Latin-1, so it must stay plain ASCII.
const char MainWindow::kDefaultCourseAddress[] =
    "http://127.0.0.1:8936/special/cuvocw/xifangyinyueshijiang.html";

// The controls and model_ exist before the runner is made, because the runner's finish callback
// uses model_. The mailbox is a child of this window, so work posted after the window is gone is
// dropped with it.
MainWindow::MainWindow(Globals& globals, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      globals_(globals),
      gate_(std::make_unique<WindowThreadGate>()),
      mailbox_(new WindowMailbox(this)) {
  setWindowTitle(QStringLiteral("课程视频地址提取"));
  setFixedSize(kClientSize);
  BuildControls();
  BuildCopyMenu();
  BuildListMenu();
  HarvestWindow& harvestWindow = *this;
  // The finish callback is posted rather than run in place, so the model's Flush and the
  // harvestFinished signal happen on the window thread.
  runner_ = std::make_unique<HarvestRunner>(harvestWindow, *globals_.LinkMatcher, [this] {
    mailbox_->Post([this] {
      model_->Flush();
      emit harvestFinished();
    });
  });
  destroyedWatch_ = std::make_unique<DestroyedWindowWatch>(*this);
}

MainWindow::~MainWindow() {
  // StopHarvest closes the gate before it joins, so a worker blocked in a gate request is released
  // instead of waiting on this thread forever.
  StopHarvest();
  // Joined before the download window it reports to goes with this window.
  StopDownloads();
  downloadQueue_.reset();
}

// The object names given here are how the benchmark finds the URL box, button and list with
// findChild, so renaming them breaks it.
void MainWindow::BuildControls() {
  label_ = new QLabel(QStringLiteral("课程地址："), this);
  label_->setObjectName(QStringLiteral("透明标签1"));
  label_->setGeometry(8, 5, 56, 32);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setAttribute(Qt::WA_TranslucentBackground);

  urlBox_ = new QLineEdit(QString::fromLatin1(kDefaultCourseAddress), this);
  urlBox_->setObjectName(QStringLiteral("编辑框1"));
  urlBox_->setGeometry(64, 10, 360, 24);
  // Raises QLineEdit's default limit of 32767 characters, so a long address is not cut short.
  urlBox_->setMaxLength(std::numeric_limits<int>::max());

  button_ = new QPushButton(QStringLiteral("按钮"), this);
  button_->setObjectName(QStringLiteral("按钮1"));
  button_->setGeometry(432, 10, 48, 24);
  button_->setAutoDefault(false);
  button_->setDefault(false);
  connect(button_, &QPushButton::clicked, this, &MainWindow::StartHarvest);

  model_ = new CourseListModel(this);
  courseList_ = new QTableView(this);
  courseList_->setObjectName(QStringLiteral("超级列表框1"));
  courseList_->setGeometry(-8, 40, 496, 184);
  courseList_->setModel(model_);
  courseList_->setShowGrid(true);
  courseList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  courseList_->setSelectionMode(QAbstractItemView::SingleSelection);
  courseList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  courseList_->setSortingEnabled(false);
  courseList_->setWordWrap(false);
  courseList_->verticalHeader()->hide();
  courseList_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Every row is one line of the view's font plus 4 pixels high, and the user cannot resize rows.
  courseList_->verticalHeader()->setDefaultSectionSize(courseList_->fontMetrics().height() + 4);
  courseList_->horizontalHeader()->setSectionsClickable(true);
  courseList_->horizontalHeader()->setHighlightSections(false);
  courseList_->horizontalHeader()->setStretchLastSection(false);
  courseList_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  courseList_->setColumnWidth(0, kTitleColumnWidth);
  courseList_->setColumnWidth(1, kAddressColumnWidth);
  // The request opens listMenu_, which holds both the copy and the download items.
  courseList_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(courseList_, &QWidget::customContextMenuRequested, this, &MainWindow::ShowCopyMenu);
}

// The copy actions are created once here and shared by listMenu_ through addActions, so this must
// run before BuildListMenu; the same action objects fire from either menu.
void MainWindow::BuildCopyMenu() {
  copyMenu_ = new QMenu(QStringLiteral("复制"), this);
  copyMenu_->setObjectName(QStringLiteral("复制"));
  const std::pair<QString, void (MainWindow::*)()> items[] = {
      {QStringLiteral("复制选中课程名称"), &MainWindow::CopySelectedName},
      {QStringLiteral("复制全部课程名称"), &MainWindow::CopyAllNames},
      {QStringLiteral("复制选中课程地址"), &MainWindow::CopySelectedAddress},
      {QStringLiteral("复制全部课程地址"), &MainWindow::CopyAllAddresses},
  };
  for (const auto& [text, command] : items) {
    QAction* action = copyMenu_->addAction(text);
    // Queued, so that the command runs after the popup has closed and ShowCopyMenu has returned.
    connect(action, &QAction::triggered, this, command, Qt::QueuedConnection);
  }
}

void MainWindow::BuildListMenu() {
  listMenu_ = new QMenu(this);
  listMenu_->setObjectName(QStringLiteral("课程列表菜单"));
  listMenu_->addActions(copyMenu_->actions());
  listMenu_->addSeparator();
  const std::pair<QString, void (MainWindow::*)()> items[] = {
      {QStringLiteral("下载选中课程…"), &MainWindow::DownloadSelected},
      {QStringLiteral("下载全部课程…"), &MainWindow::DownloadAll},
  };
  for (const auto& [text, command] : items) {
    QAction* action = listMenu_->addAction(text);
    // Also queued, so the folder dialog opens only after the popup's own event loop has ended.
    connect(action, &QAction::triggered, this, command, Qt::QueuedConnection);
  }
}

// Blocks in its own event loop until OK is pressed.
void MainWindow::ShowNotice() {
  QMessageBox notice(QMessageBox::Information, QStringLiteral("使用说明"),
                     QStringLiteral("在“课程地址”里填入课程系列页面的地址，再点“按钮”：\n"
                                    "程序逐课列出课程名称，并找出每课的视频地址。\n"
                                    "在列表上点右键，可复制选中或全部的课程名称与地址。"),
                     QMessageBox::Ok);
  notice.setObjectName(QStringLiteral("notice"));
  notice.exec();
}

// Centres by the outer size so that the frame counts. For example, a 1920×1080 screen at the
// origin puts the window at (712, 410). Without a primary screen, the window shows wherever the
// system places it.
void MainWindow::ShowCentred() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->geometry();
    move(available.x() + (available.width() - kOuterSize.width()) / 2,
         available.y() + (available.height() - kOuterSize.height()) / 2);
  }
  show();
}

void MainWindow::StartHarvest() {
  runner_->StartHarvest();
}

void MainWindow::ShowCopyMenu() {
  // exec blocks until the menu closes; the menu opens 3 pixels right of and below the cursor.
  listMenu_->exec(QCursor::pos() + QPoint(3, 3));
}

void MainWindow::CopySelectedName() {
  CopySelected(*globals_.CourseNames);
}
void MainWindow::CopySelectedAddress() {
  CopySelected(*globals_.CourseAddresses);
}
void MainWindow::CopyAllNames() {
  CopyAll(*globals_.CourseNames);
}
void MainWindow::CopyAllAddresses() {
  CopyAll(*globals_.CourseAddresses);
}

// Returns the smallest selected row, or -1 when no row is selected. Single selection allows at
// most one row, but the scan keeps the result defined either way.
int MainWindow::SelectedRow() const {
  const QModelIndexList rows = courseList_->selectionModel()->selectedRows();
  int first = -1;
  for (const QModelIndex& row : rows) {
    if (first < 0 || row.row() < first) {
      first = row.row();
    }
  }
  return first;
}

void MainWindow::CheckWindowThread() const {
  Q_ASSERT_X(QThread::currentThread() == thread(), "MainWindow",
             "the course list and its arrays are touched off the window thread");
}

void MainWindow::CopySelected(const TextArray& array) {
  CheckWindowThread();
  // Row r is element r+1. With no selection the index is 0, At raises RuntimeError, and the report
  // is shown while the clipboard is left alone.
  const int index = SelectedRow() + 1;
  Text element;
  try {
    element = array.At(index);
  } catch (const RuntimeError& error) {
    ReportRuntimeError(error);
    return;
  }
  SetClipboardText(element);
}

// Ends every element with CRLF, the last included; an empty array puts an empty present text on
// the clipboard.
void MainWindow::CopyAll(const TextArray& array) {
  CheckWindowThread();
  Text lines = Text::Present("");
  const int count = array.Size();
  for (int index = 1; index <= count; ++index) {
    lines.Append(array.At(index).View());
    lines.Append("\r\n");
  }
  SetClipboardText(lines);
}

// Starts at the last folder chosen, else the movies location, else the home folder when that start
// is empty or no longer exists. A cancelled dialog returns empty and leaves lastFolder_ unchanged.
QString MainWindow::ChooseFolder() {
  QString start = lastFolder_;
  if (start.isEmpty()) {
    start = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  }
  if (start.isEmpty() || !QDir(start).exists()) {
    start = QDir::homePath();
  }
  const QString folder = QFileDialog::getExistingDirectory(
      this, QStringLiteral("选择下载文件夹"), start,
      QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  if (!folder.isEmpty()) {
    lastFolder_ = folder;
  }
  return folder;
}

// row is the model's 0-based row, while names and addresses are read at row+1; callers check the
// row before calling.
DownloadJob MainWindow::JobForRow(int row, const QString& folder) const {
  DownloadJob job;
  job.video.number = model_->LessonNumber(row);
  job.video.title = globals_.CourseNames->At(row + 1).ToStdString();
  job.video.address = globals_.CourseAddresses->At(row + 1).ToStdString();
  job.video.lessonPage = model_->LessonPage(row);
  job.folder = std::filesystem::path(folder.toStdString());
  return job;
}

void MainWindow::DownloadSelected() {
  CheckWindowThread();
  // The row is checked before the folder dialog, so the user is never asked for a folder that
  // cannot be used.
  const int row = SelectedRow();
  try {
    // The same check as the copy commands': no selected row is error 4.
    globals_.CourseNames->At(row + 1);
  } catch (const RuntimeError& error) {
    ReportRuntimeError(error);
    return;
  }
  const QString folder = ChooseFolder();
  if (!folder.isEmpty()) {
    Download({JobForRow(row, folder)});
  }
}

void MainWindow::DownloadAll() {
  CheckWindowThread();
  const int rows = globals_.CourseNames->Size();
  // An empty list returns without a message, unlike the copy and selected-download commands.
  if (rows == 0) {
    return;
  }
  const QString folder = ChooseFolder();
  if (folder.isEmpty()) {
    return;
  }
  std::vector<DownloadJob> jobs;
  // One job per row, in row order, all handed over as a single batch.
  for (int row = 0; row < rows; ++row) {
    jobs.push_back(JobForRow(row, folder));
  }
  Download(jobs);
}

void MainWindow::Download(const std::vector<DownloadJob>& jobs) {
  // The queue and the download window are made on the first download and reused after that; the
  // window is a child of this one.
  if (downloadQueue_ == nullptr) {
    downloadQueue_ = std::make_unique<DownloadQueue>(
        [this](const std::string& key, const LessonProgress& progress) {
          // From the worker, or from Enqueue under the queue's lock: handed over, never waited
          // for, and never calling back into the queue.
          mailbox_->Post([this, key, progress] { ShowDownloadProgress(key, progress); });
        });
    downloadWindow_ = new DownloadWindow(*downloadQueue_, this);
  }
  downloadWindow_->Download(jobs);
}

void MainWindow::ShowDownloadProgress(const std::string& key, const LessonProgress& progress) {
  if (downloadWindow_ != nullptr) {
    downloadWindow_->ShowProgress(key, progress);
  }
}

void MainWindow::StopDownloads() {
  // Does nothing before the first download has made the queue; otherwise it stops the queue, then
  // closes the download window.
  if (downloadQueue_ != nullptr) {
    downloadQueue_->Stop();
    downloadWindow_->CloseWithoutAsking();
  }
}

// Called from the harvest worker: the read runs on the window thread while the worker waits. When
// the gate is closed the lambda never runs and a default-constructed Text is returned.
Text MainWindow::ReadCourseAddress() {
  Text address;
  gate_->Run([&] { address = ToText(urlBox_->text()); });
  return address;
}

// The label and problem text are built on the calling thread before entering the gate, so the
// window thread only appends. The three appends run together, so the model row and both array
// elements stay in step, and a closed gate drops the lesson from all three.
void MainWindow::AddLesson(const Lesson& lesson) {
  const QString label = ToQString(lesson.label);
  const QString problem = LessonProblemText(lesson);
  // Capturing by reference is sound because Run returns only after the task has run or been
  // refused.
  gate_->Run([&] {
    CheckWindowThread();
    model_->Append(label, problem, lesson.number, lesson.lessonAddress.ToStdString());
    globals_.CourseAddresses->Append(lesson.videoAddress);
    globals_.CourseNames->Append(lesson.title);
  });
}

// Close comes before Stop: a worker waiting in a gate request is released first, so the join
// cannot wait on a window thread that is itself waiting.
void MainWindow::StopHarvest() {
  gate_->Close();
  runner_->Stop();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // No join here: a close can arrive inside a nested event loop (a message box) of a request whose
  // worker waits for it. The worker is joined by StopHarvest() once the loops have unwound.
  gate_->Close();
  runner_->RequestStop();
  // Downloads are stopped on close as well, not only in the destructor.
  StopDownloads();
  QWidget::closeEvent(event);
}

}  // namespace ch
