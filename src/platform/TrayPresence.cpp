#include "platform/TrayPresence.h"

#include "platform/linux/XcbTrayPresence.h"

#include <QGuiApplication>

namespace lumivane {

std::unique_ptr<TrayPresence> TrayPresence::forDesktop() {
    if (QGuiApplication::platformName() == "xcb") return XcbTrayPresence::open({});
    return nullptr;
}

} // namespace lumivane
