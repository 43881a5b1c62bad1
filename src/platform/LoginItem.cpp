#include "platform/LoginItem.h"

#include "platform/ReplaceableShared.h"
#include "platform/linux/XdgAutostartLoginItem.h"

namespace lumivane {

namespace {
ReplaceableShared<LoginItem>& sharedLoginItem() {
    static ReplaceableShared<LoginItem> shared(
        []() -> std::shared_ptr<LoginItem> { return std::make_shared<XdgAutostartLoginItem>(); });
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
