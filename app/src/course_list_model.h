// The rows of the course list: one label per lesson in the first column, the second column
// always empty; a row may carry a tooltip (why its lesson has no video address), and keeps its
// lesson's number and lesson page for a download. Rows only grow.
// Appends are shown to the view in batches, so that thousands of rows arriving one by one cost the
// view a few updates instead of one each.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QTimer>
#include <string>
#include <unordered_map>
#include <vector>

namespace ch {

class CourseListModel : public QAbstractTableModel {
 public:
  explicit CourseListModel(QObject* parent = nullptr);

  // Adds a row at the end; the view learns of it with the next batch.
  void Append(const QString& label, const QString& toolTip = {}, int lessonNumber = 0,
              std::string lessonPage = {});
  // Rows appended so far, shown or not.
  int AppendedRows() const { return static_cast<int>(labels_.size()); }
  // The lesson behind an appended row.
  int LessonNumber(int row) const { return lessons_[row].number; }
  const std::string& LessonPage(int row) const { return lessons_[row].page; }
  // Shows every appended row to the view now.
  void Flush();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct RowLesson {
    int number = 0;
    std::string page;
  };

  std::vector<QString> labels_;
  std::vector<RowLesson> lessons_;
  // Only the rows that have one; most have none.
  std::unordered_map<int, QString> toolTips_;
  int shownRows_ = 0;
  QTimer flushTimer_;
};

}  // namespace ch
