#include "platform/ViewerWindows.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

namespace lumivane {

namespace {

ReplaceableShared<ViewerWindows>& sharedViewerWindows() {
    static ReplaceableShared<ViewerWindows> shared(
        [] { return makeInstalledBackend(&PlatformBackends::viewerWindows, "ViewerWindows"); });
    return shared;
}

} // namespace

std::shared_ptr<ViewerWindows> ViewerWindows::shared() {
    return sharedViewerWindows().get();
}

std::shared_ptr<ViewerWindows> ViewerWindows::setShared(std::shared_ptr<ViewerWindows> windows) {
    return sharedViewerWindows().replace(std::move(windows));
}

} // namespace lumivane
