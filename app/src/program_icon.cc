#include "program_icon.h"

#include <QDir>

namespace ch {

QIcon ProgramIcon() {
  // One PNG per size; QIcon picks the nearest for each place the icon is drawn.
  const QDir folder(QStringLiteral(":/program-icon"));
  QIcon icon;
  for (const QString& name : folder.entryList(QDir::Files)) {
    icon.addFile(folder.filePath(name));
  }
  return icon;
}

}  // namespace ch
