#include "platform/Permissions.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

namespace lumivane {

namespace {
ReplaceableShared<Permissions>& sharedPermissions() {
    static ReplaceableShared<Permissions> instance(
        [] { return makeInstalledBackend(&PlatformBackends::permissions, "Permissions"); });
    return instance;
}
} // namespace

std::shared_ptr<Permissions> Permissions::shared() {
    return sharedPermissions().get();
}

std::shared_ptr<Permissions> Permissions::setShared(std::shared_ptr<Permissions> permissions) {
    return sharedPermissions().replace(std::move(permissions));
}

} // namespace lumivane
