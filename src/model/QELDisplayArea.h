#pragma once
#include "platform/DisplaySystem.h"

#include <optional>

namespace lumivane {

// Where `display` lies on the X display this program's windows live on: its area when it is
// online and drawn there (a monitor of this program's screen, not a private server); nothing
// otherwise.
std::optional<DisplayRect> qelDisplayAreaOnThisDesktop(DisplayID display);

} // namespace lumivane
