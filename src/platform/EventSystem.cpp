#include "platform/EventSystem.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

namespace lumivane {

namespace {
ReplaceableShared<EventSystem>& sharedEvents() {
    static ReplaceableShared<EventSystem> instance(
        [] { return makeInstalledBackend(&PlatformBackends::events, "EventSystem"); });
    return instance;
}
} // namespace

std::shared_ptr<EventSystem> EventSystem::shared() {
    return sharedEvents().get();
}
std::shared_ptr<EventSystem> EventSystem::replaceShared(std::shared_ptr<EventSystem> next) {
    return sharedEvents().replace(std::move(next));
}

} // namespace lumivane
