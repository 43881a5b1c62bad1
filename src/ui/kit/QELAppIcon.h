#pragma once
#include <QIcon>

namespace lumivane {

// The program's icon (the picture the desktop shows for it, built into the program), drawn at
// the usual icon sizes. Null when the picture cannot be read.
QIcon qelAppIcon();

} // namespace lumivane
