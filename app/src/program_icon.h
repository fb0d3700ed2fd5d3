// The program's icon, built into the program at every size it was rendered at.
#pragma once

#include <QIcon>

namespace ch {

QIcon ProgramIcon();

}  // namespace ch
