#pragma once
#include "platform/DisplaySystem.h"

#include <string>

namespace lumivane {

// What the brightness feature asks of its on-screen indicator; the window lives in the ui layer.
class QELBrightnessHUDPort {
public:
    virtual ~QELBrightnessHUDPort() = default;
    // Shows the level (0…1) on the screen of `display`; false, with nothing shown or changed,
    // when no screen of this computer is that display.
    virtual bool show(double level, DisplayID display, const std::string& label) = 0;
};

} // namespace lumivane
