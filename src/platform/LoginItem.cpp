#include "platform/LoginItem.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

namespace lumivane {

namespace {
ReplaceableShared<LoginItem>& sharedLoginItem() {
    static ReplaceableShared<LoginItem> shared(
        [] { return makeInstalledBackend(&PlatformBackends::loginItem, "LoginItem"); });
    return shared;
}
} // namespace

std::shared_ptr<LoginItem> LoginItem::shared() {
    return sharedLoginItem().get();
}

std::shared_ptr<LoginItem> LoginItem::setShared(std::shared_ptr<LoginItem> item) {
    return sharedLoginItem().replace(std::move(item));
}

} // namespace lumivane
