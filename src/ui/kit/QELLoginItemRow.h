#pragma once
#include "model/QELStrings.h"

#include <QString>

namespace lumivane {

// The open-at-login row shows in the first connection's tips and on the General pane, each in its
// own form; what the row shows comes from the model's QELLoginItemState. This is the text both use
// alike: the link's title to allow the item in the desktop's login items, shown while it needs
// approval.
QString qelAllowInLoginItemsTitle(const QELStrings& strings);

} // namespace lumivane
