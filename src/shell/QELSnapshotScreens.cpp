// The settings panes and the status menu as the catalogue draws them.
#include "shell/QELSnapshotCatalogue.h"

#include <QMenu>

namespace lumivane::QELSnapshotCatalogue {

void drawPane(Drawing&, const Screen&, bool) {}

void drawMenu(Drawing&, const Screen&, bool) {}

} // namespace lumivane::QELSnapshotCatalogue
