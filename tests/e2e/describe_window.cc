// describe_window: prints where the main window's controls lie and what its copy menu holds, so
// that the end-to-end scenarios click what the program really shows instead of copying its
// layout. Run it on the same display as the program, so that fonts and sizes agree; it maps no
// window. One fact per line, fields separated by tabs:
//   client WIDTH HEIGHT
//   point NAME X Y        (client coordinates of a point to click)
//   row-height PIXELS
//   menu POSITION TEXT    (the list's popup menu's items, from 1, in order, separators skipped)
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <cstdio>

#include "app/main_window.h"
#include "app/program.h"

namespace ch {
namespace {

void PrintPoint(const char* name, QPoint point) {
  std::printf("point\t%s\t%d\t%d\n", name, point.x(), point.y());
}

QPoint CentreOf(const QWidget& window, const char* objectName) {
  const auto* control = window.findChild<QWidget*>(QString::fromUtf8(objectName));
  return control->mapTo(&window, control->rect().center());
}

int Describe() {
  InitializeGlobals();
  MainWindow window(ProgramGlobals());
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();  // lays the controls out without mapping a window

  std::printf("client\t%d\t%d\n", window.width(), window.height());
  PrintPoint("url-box", CentreOf(window, "编辑框1"));
  PrintPoint("button", CentreOf(window, "按钮1"));

  const auto* list = window.findChild<QTableView*>(QStringLiteral("超级列表框1"));
  const QWidget* rows = list->viewport();
  const QPoint rowsOrigin = rows->mapTo(&window, QPoint(0, 0));
  const int rowHeight = list->verticalHeader()->defaultSectionSize();
  const int listX = rowsOrigin.x() + rows->width() * 2 / 5;
  std::printf("row-height\t%d\n", rowHeight);
  PrintPoint("first-row", QPoint(listX, rowsOrigin.y() + rowHeight / 2));
  PrintPoint("list-middle", QPoint(listX, rowsOrigin.y() + rows->height() / 2));

  const auto* menu = window.findChild<QMenu*>(QStringLiteral("课程列表菜单"));
  int position = 0;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) {
      std::printf("menu\t%d\t%s\n", ++position, action->text().toUtf8().constData());
    }
  }
  window.hide();
  ReleaseGlobals();
  return 0;
}

}  // namespace
}  // namespace ch

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  return ch::Describe();
}
