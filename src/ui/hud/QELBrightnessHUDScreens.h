#pragma once
#include "model/QELDisplayArea.h"

class QScreen;

namespace lumivane {

// The screen of this program's own desktop that shows `display`: one with the display's area, where
// the model places it on this program's X display. Null otherwise.
QScreen* qelScreenShowingDisplay(DisplayID display);

} // namespace lumivane
