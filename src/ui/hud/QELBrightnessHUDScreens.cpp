#include "ui/hud/QELBrightnessHUDScreens.h"

#include "model/QELDisplayArea.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace lumivane {

QScreen* qelScreenShowingDisplay(DisplayID display) {
    if (QGuiApplication::platformName() != "xcb") return nullptr;
    const auto bounds = qelDisplayAreaOnThisDesktop(display);
    if (!bounds) return nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        if (area.x() == std::lround(bounds->x) && area.y() == std::lround(bounds->y) &&
            area.width() == std::lround(bounds->width) && area.height() == std::lround(bounds->height))
            return screen;
    }
    return nullptr;
}

} // namespace lumivane
