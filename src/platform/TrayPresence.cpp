#include "platform/TrayPresence.h"

#include "platform/PlatformBackends.h"

namespace lumivane {

std::unique_ptr<TrayPresence> TrayPresence::forDesktop() {
    return makeInstalledBackend(&PlatformBackends::trayPresence, "TrayPresence");
}

} // namespace lumivane
