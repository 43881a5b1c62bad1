#include "platform/WindowFrame.h"

#include "platform/PlatformBackends.h"

namespace lumivane {

std::optional<QMargins> windowManagerFrame(uintptr_t window) {
    const auto installed = installedPlatformBackends();
    if (!installed || !installed->windowFrame) missingPlatformBackend("windowManagerFrame");
    return installed->windowFrame(window);
}

} // namespace lumivane
