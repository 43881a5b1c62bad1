#include "model/QELBuiltInScreen.h"

#include "platform/BuiltInPanel.h"

#include <cstdlib>

namespace lumivane::QELBuiltInScreen {

bool builtInDisplayOnline() {
    const char* display = std::getenv("DISPLAY");
    return display && BuiltInPanel::panelOnline(display);
}

bool hasLid() {
    return BuiltInPanel::hasLid();
}

bool present() {
    return builtInDisplayOnline() || hasLid();
}

} // namespace lumivane::QELBuiltInScreen
