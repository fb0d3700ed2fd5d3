/*
 * Keeps appended rows in its own vectors and shows them to the view in batches. Append stores a
 * row and starts a single-shot timer; when the timer fires, Flush announces every row added since
 * the last flush as one insertion. rowCount and data only see shown rows, so a row that has been
 * appended but not flushed stays hidden until then.
 */
#include "course_list_model.h"

namespace ch {
namespace {

// Short enough that rows seem to appear one by one, long enough to batch a fast harvest.
constexpr int kBatchMilliseconds = 30;

}  // namespace

CourseListModel::CourseListModel(QObject* parent) : QAbstractTableModel(parent) {
  flushTimer_.setSingleShot(true);
  flushTimer_.setInterval(kBatchMilliseconds);
  connect(&flushTimer_, &QTimer::timeout, this, &CourseListModel::Flush);
}

void CourseListModel::Append(const QString& label, const QString& toolTip, int lessonNumber,
                             std::string lessonPage) {
  if (!toolTip.isEmpty()) {
    // The key is the row's index before the push: labels_.size() is the index the new row is about
    // to take.
    toolTips_[static_cast<int>(labels_.size())] = toolTip;
  }
  labels_.push_back(label);
  lessons_.push_back({lessonNumber, std::move(lessonPage)});
  // A running timer is not restarted, so a steady stream of appends still flushes every 30 ms
  // instead of being put off.
  if (!flushTimer_.isActive()) {
    flushTimer_.start();
  }
}

void CourseListModel::Flush() {
  const int total = static_cast<int>(labels_.size());
  if (total == shownRows_) {
    return;
  }
  // Announces rows shownRows_ to total - 1 as one block: with 5 shown and 12 appended, rows 5 to
  // 11 are inserted.
  beginInsertRows({}, shownRows_, total - 1);
  shownRows_ = total;
  endInsertRows();
}

int CourseListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shownRows_;
}

int CourseListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant CourseListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shownRows_) {
    return {};
  }
  if (role == Qt::ToolTipRole) {
    const auto toolTip = toolTips_.find(index.row());
    return toolTip == toolTips_.end() ? QVariant() : QVariant(toolTip->second);
  }
  if (role != Qt::DisplayRole || index.column() != 0) {
    return {};
  }
  return labels_[index.row()];
}

QVariant CourseListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) {
    return {};
  }
  if (role == Qt::DisplayRole) {
    return section == 0 ? QStringLiteral("课程名称") : QStringLiteral("下载地址");
  }
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  }
  return {};
}

}  // namespace ch
