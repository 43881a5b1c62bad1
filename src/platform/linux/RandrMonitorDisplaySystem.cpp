#include "platform/linux/RandrMonitorDisplaySystem.h"

#include "platform/linux/RandrOwnership.h"

namespace lumivane {

namespace {

RandrOwnedItem monitorItem(const std::string& name) {
    return {RandrOwner::self(), RandrOwnedItem::Kind::monitor, name};
}

} // namespace

RandrMonitorDisplaySystem::RandrMonitorDisplaySystem(std::optional<std::string> xDisplay,
                                                     UserDefaults* defaults)
    : RandrDisplaySystem(std::move(xDisplay), defaults, "monitor") {
    start();
}

RandrMonitorDisplaySystem::~RandrMonitorDisplaySystem() {
    finish();
}

std::string RandrMonitorDisplaySystem::showSurface(const RandrScreen& screen, DisplayID,
                                                   const Surface& surface, const Surface*,
                                                   const RandrScreen::Size& grown) {
    RandrOwnership(screen.connection(), screen.root()).add(monitorItem(surface.name));
    return screen.setMonitor(surface.name, surface.area, grown);
}

void RandrMonitorDisplaySystem::hideSurface(const RandrScreen& screen, DisplayID, const Surface& surface) {
    screen.deleteMonitor(surface.name);
    RandrOwnership(screen.connection(), screen.root()).remove(monitorItem(surface.name));
}

std::optional<ScreenRect> RandrMonitorDisplaySystem::shownArea(const RandrScreen& screen, DisplayID,
                                                               const Surface& surface) const {
    for (const auto& monitor : screen.monitors())
        if (monitor.name == surface.name) return monitor.area;
    return std::nullopt;
}

} // namespace lumivane
