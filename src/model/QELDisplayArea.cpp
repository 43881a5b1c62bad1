#include "model/QELDisplayArea.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace lumivane {

std::optional<DisplayRect> qelDisplayAreaOnThisDesktop(DisplayID display) {
    if (display == kNullDirectDisplay) return std::nullopt;
    const auto displays = DisplaySystem::current();
    if (!displays) return std::nullopt;
    const auto online = displays->onlineDisplays();
    if (std::find(online.begin(), online.end(), display) == online.end()) return std::nullopt;
    const std::string capture = displays->captureDisplayName(display);
    const char* ownDisplay = std::getenv("DISPLAY");
    if (!ownDisplay || !*ownDisplay || capture.substr(0, capture.rfind('@')) != ownDisplay)
        return std::nullopt;
    return displays->bounds(display);
}

} // namespace lumivane
