#include "platform/SystemSettings.h"

#include "platform/ReplaceableShared.h"
#include "platform/linux/DesktopSystemSettings.h"

namespace lumivane {

namespace {
ReplaceableShared<SystemSettings>& sharedSettings() {
    static ReplaceableShared<SystemSettings> instance(
        []() -> std::shared_ptr<SystemSettings> { return std::make_shared<DesktopSystemSettings>(); });
    return instance;
}
} // namespace

std::shared_ptr<SystemSettings> SystemSettings::shared() {
    return sharedSettings().get();
}

std::shared_ptr<SystemSettings> SystemSettings::setShared(std::shared_ptr<SystemSettings> settings) {
    return sharedSettings().replace(std::move(settings));
}

} // namespace lumivane
