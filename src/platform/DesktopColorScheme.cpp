#include "platform/DesktopColorScheme.h"

#include "platform/linux/PortalColorScheme.h"

namespace lumivane {

std::unique_ptr<DesktopColorScheme> DesktopColorScheme::fromPortal() {
    return std::make_unique<PortalColorScheme>(QDBusConnection::sessionBus());
}

} // namespace lumivane
