#include "platform/LoginItem.h"

#include "platform/ReplaceableShared.h"
#include "platform/linux/XdgAutostartLoginItem.h"

namespace lumivane {

namespace {
ReplaceableShared<LoginItem>& instance() {
    static ReplaceableShared<LoginItem> shared(
        []() -> std::shared_ptr<LoginItem> { return std::make_shared<XdgAutostartLoginItem>(); });
    return shared;
}
} // namespace

std::shared_ptr<LoginItem> LoginItem::shared() {
    return instance().get();
}

std::shared_ptr<LoginItem> LoginItem::setShared(std::shared_ptr<LoginItem> item) {
    return instance().replace(std::move(item));
}

} // namespace lumivane
