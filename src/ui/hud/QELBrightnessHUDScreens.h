#pragma once
#include "platform/DisplaySystem.h"

class QScreen;

namespace lumivane {

// The screen of this program's own desktop that shows `display`: the display must be online, be
// drawn on the X display this program's windows live on (a monitor of its screen, not a private
// server) and have a screen of the same area. Null otherwise.
QScreen* qelScreenShowingDisplay(DisplayID display);

} // namespace lumivane
