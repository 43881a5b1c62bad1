#include "platform/DesktopColorScheme.h"

#include "platform/PlatformBackends.h"

namespace lumivane {

std::unique_ptr<DesktopColorScheme> DesktopColorScheme::forDesktop() {
    return makeInstalledBackend(&PlatformBackends::colorScheme, "DesktopColorScheme");
}

} // namespace lumivane
