#pragma once
#include "platform/KeyGrab.h"

#include <memory>

namespace lumivane {

// Passive grabs on the root window of the X display this program's windows use; none without
// such a display (no application, or not on X).
std::unique_ptr<KeyGrab> makeXcbKeyGrab(KeyGrab::OnEvent onEvent);

} // namespace lumivane
