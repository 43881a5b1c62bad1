#include "platform/Pasteboard.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

namespace lumivane {

namespace {
ReplaceableShared<Pasteboard>& sharedPasteboard() {
    // None is asked again on the next use, so a graphical application made later still gets it.
    static ReplaceableShared<Pasteboard> instance(
        [] { return makeInstalledBackend(&PlatformBackends::pasteboard, "Pasteboard"); });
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
