#include "platform/KeyGrab.h"

#include "platform/PlatformBackends.h"

namespace lumivane {

std::unique_ptr<KeyGrab> KeyGrab::make(OnEvent onEvent) {
    const auto installed = installedPlatformBackends();
    if (!installed || !installed->keyGrab) missingPlatformBackend("KeyGrab");
    return installed->keyGrab(std::move(onEvent));
}

} // namespace lumivane
