#include "platform/DesktopAccess.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

namespace lumivane {

namespace {
ReplaceableShared<DesktopAccess>& sharedAccess() {
    static ReplaceableShared<DesktopAccess> instance(
        [] { return makeInstalledBackend(&PlatformBackends::desktopAccess, "DesktopAccess"); });
    return instance;
}
} // namespace

std::shared_ptr<DesktopAccess> DesktopAccess::shared() {
    return sharedAccess().get();
}

std::shared_ptr<DesktopAccess> DesktopAccess::setShared(std::shared_ptr<DesktopAccess> access) {
    return sharedAccess().replace(std::move(access));
}

} // namespace lumivane
