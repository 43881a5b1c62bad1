#include "platform/ViewerWindows.h"

#include "platform/ReplaceableShared.h"
#include "platform/linux/X11ViewerWindows.h"

namespace lumivane {

namespace {

ReplaceableShared<ViewerWindows>& sharedViewerWindows() {
    static ReplaceableShared<ViewerWindows> shared(
        []() -> std::shared_ptr<ViewerWindows> { return std::make_shared<X11ViewerWindows>(); });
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
