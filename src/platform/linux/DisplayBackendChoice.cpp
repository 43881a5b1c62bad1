#include "platform/linux/DisplayBackendChoice.h"

#include "platform/UnifiedLog.h"
#include "platform/linux/RandrMonitorDisplaySystem.h"
#include "platform/linux/RandrScreen.h"
#include "platform/linux/XvfbDisplaySystem.h"

#include <cstdlib>

namespace lumivane {

DisplayBackend chooseDisplayBackend(const std::string& forced, const std::string& xDisplay) {
    if (forced == "xvfb") return DisplayBackend::xvfb;
    if (forced == "randr") {
        if (!xDisplay.empty() && RandrScreen(xDisplay).hasMonitors()) return DisplayBackend::randrMonitors;
        logPlain("Lumivane: RandR monitors were asked for, but X display \"" + xDisplay +
                 "\" has no RandR 1.5; virtual displays are Xvfb servers");
        return DisplayBackend::xvfb;
    }
    return RandrMonitorDisplaySystem::suits(xDisplay, kRandrRoomWidth, kRandrRoomHeight)
               ? DisplayBackend::randrMonitors
               : DisplayBackend::xvfb;
}

std::shared_ptr<DisplaySystem> makeLinuxDisplaySystem() {
    const char* forced = std::getenv(kDisplayBackendVariable);
    const char* display = std::getenv("DISPLAY");
    if (chooseDisplayBackend(forced ? forced : "", display ? display : "") == DisplayBackend::randrMonitors)
        return std::make_shared<RandrMonitorDisplaySystem>();
    return std::make_shared<XvfbDisplaySystem>();
}

} // namespace lumivane
