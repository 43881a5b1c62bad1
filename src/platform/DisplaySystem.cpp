#include "platform/DisplaySystem.h"

#include "platform/ReplaceableShared.h"
#include "platform/linux/DisplayBackendChoice.h"

namespace lumivane {

namespace {
ReplaceableShared<DisplaySystem>& currentDisplays() {
    static ReplaceableShared<DisplaySystem> instance([] { return makeLinuxDisplaySystem(); });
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
