#include "platform/linux/DisplayBackendChoice.h"

#include "platform/UnifiedLog.h"
#include "platform/linux/RandrMonitorDisplaySystem.h"
#include "platform/linux/RandrOutputDisplaySystem.h"
#include "platform/linux/RandrRecovery.h"
#include "platform/linux/RandrScreen.h"
#include "platform/linux/XvfbDisplaySystem.h"

#include <cstdlib>

namespace lumivane {

DisplayBackend chooseDisplayBackend(const std::string& forced, const std::string& xDisplay) {
    if (xDisplay.empty()) return DisplayBackend::xvfb;
    // Whatever is chosen, the person's screen is put back first.
    recoverLeftDisplays(xDisplay);
    if (forced == "xvfb") return DisplayBackend::xvfb;
    if (forced == "randr" || forced == "output") {
        if (RandrScreen(xDisplay).hasMonitors())
            return forced == "output" ? DisplayBackend::randrOutputs : DisplayBackend::randrMonitors;
        logPlain("Lumivane: RandR was asked for, but X display \"" + xDisplay +
                 "\" has no RandR 1.5; virtual displays are Xvfb servers");
        return DisplayBackend::xvfb;
    }
    if (RandrOutputDisplaySystem::suits(xDisplay, kRandrRoomWidth, kRandrRoomHeight))
        return DisplayBackend::randrOutputs;
    if (RandrMonitorDisplaySystem::suits(xDisplay, kRandrRoomWidth, kRandrRoomHeight))
        return DisplayBackend::randrMonitors;
    return DisplayBackend::xvfb;
}

std::shared_ptr<DisplaySystem> makeLinuxDisplaySystem() {
    const char* forced = std::getenv(kDisplayBackendVariable);
    const char* display = std::getenv("DISPLAY");
    switch (chooseDisplayBackend(forced ? forced : "", display ? display : "")) {
    case DisplayBackend::randrOutputs:
        logPlain("Lumivane: virtual displays are spare outputs of X display " + std::string(display));
        return std::make_shared<RandrOutputDisplaySystem>();
    case DisplayBackend::randrMonitors:
        logPlain("Lumivane: virtual displays are RandR monitors of X display " + std::string(display) +
                 " (no output has a CRTC to spare: the pointer cannot enter them)");
        return std::make_shared<RandrMonitorDisplaySystem>();
    case DisplayBackend::xvfb:
        break;
    }
    logPlain("Lumivane: virtual displays are separate Xvfb desktops");
    return std::make_shared<XvfbDisplaySystem>();
}

} // namespace lumivane
