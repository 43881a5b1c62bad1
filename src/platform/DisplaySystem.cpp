#include "platform/DisplaySystem.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

namespace lumivane {

namespace {
ReplaceableShared<DisplaySystem>& currentDisplays() {
    static ReplaceableShared<DisplaySystem> instance(
        [] { return makeInstalledBackend(&PlatformBackends::displays, "DisplaySystem"); });
    return instance;
}
} // namespace

std::shared_ptr<DisplaySystem> DisplaySystem::current() {
    return currentDisplays().get();
}

std::shared_ptr<DisplaySystem> DisplaySystem::setCurrent(std::shared_ptr<DisplaySystem> displays) {
    return currentDisplays().replace(std::move(displays));
}

} // namespace lumivane
