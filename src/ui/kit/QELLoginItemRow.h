#pragma once
#include "model/QELStrings.h"

class QPushButton;

namespace lumivane {

// The open-at-login row shows in the first connection's tips and on the General pane, each in its
// own form; what the row shows comes from the model's QELLoginItemState. This is the part both build
// alike: the link to allow the item in the desktop's login items, shown while it needs approval.
QPushButton* qelAllowInLoginItemsButton(const QELStrings& strings);

} // namespace lumivane
