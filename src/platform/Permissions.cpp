#include "platform/Permissions.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

namespace lumivane {

bool Permissions::granted(Kind kind, const std::string& xDisplay) {
    {
        std::lock_guard lock(mutex_);
        if (auto value = overrides_[static_cast<size_t>(kind)]) return *value;
    }
    return check(kind, xDisplay);
}

void Permissions::setOverride(Kind kind, std::optional<bool> value) {
    std::lock_guard lock(mutex_);
    overrides_[static_cast<size_t>(kind)] = value;
}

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
