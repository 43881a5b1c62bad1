#include "ui/hud/QELBrightnessHUDScreens.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace lumivane {

QScreen* qelScreenShowingDisplay(DisplayID display) {
    if (display == kNullDirectDisplay || QGuiApplication::platformName() != "xcb") return nullptr;
    const auto displays = DisplaySystem::current();
    if (!displays) return nullptr;
    const auto online = displays->onlineDisplays();
    if (std::find(online.begin(), online.end(), display) == online.end()) return nullptr;
    const std::string capture = displays->captureDisplayName(display);
    const std::string ownDisplay = qEnvironmentVariable("DISPLAY").toStdString();
    if (ownDisplay.empty() || capture.substr(0, capture.rfind('@')) != ownDisplay) return nullptr;
    const DisplayRect bounds = displays->bounds(display);
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        if (area.x() == std::lround(bounds.x) && area.y() == std::lround(bounds.y) &&
            area.width() == std::lround(bounds.width) && area.height() == std::lround(bounds.height))
            return screen;
    }
    return nullptr;
}

} // namespace lumivane
