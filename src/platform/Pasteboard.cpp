#include "platform/Pasteboard.h"

#include "platform/ReplaceableShared.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/sim/MemoryPasteboard.h"

namespace lumivane {

namespace {
ReplaceableShared<Pasteboard>& sharedPasteboard() {
    static ReplaceableShared<Pasteboard> instance([]() -> std::shared_ptr<Pasteboard> {
        if (auto system = QtPasteboard::make()) return system;
        return std::make_shared<MemoryPasteboard>();
    });
    return instance;
}
} // namespace

std::shared_ptr<Pasteboard> Pasteboard::shared() {
    return sharedPasteboard().get();
}

std::shared_ptr<Pasteboard> Pasteboard::setShared(std::shared_ptr<Pasteboard> pasteboard) {
    return sharedPasteboard().replace(std::move(pasteboard));
}

} // namespace lumivane
