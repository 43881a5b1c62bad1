#include "platform/wayland/PortalEventSystem.h"

#include "platform/wayland/PipeWirePointer.h"

namespace lumivane {

PortalEventSystem::PortalEventSystem(std::shared_ptr<PipeWirePointer> pointer,
                                     std::shared_ptr<EventSystem> inner)
    : pointer_(std::move(pointer)), inner_(std::move(inner)) {}

std::optional<EventPoint> PortalEventSystem::pointerLocation() {
    if (auto placed = pointer_->location()) return placed;
    return inner_->pointerLocation();
}

std::unique_ptr<PointerTap>
PortalEventSystem::listenToPointer(std::function<void(const PointerTapEvent&)> onEvent) {
    // Another client's view of the pointer (the X server of Wayland's X clients) sees it only over
    // its own windows: the metadata alone is heard.
    return PipeWirePointer::listen(pointer_, std::move(onEvent));
}

bool PortalEventSystem::cursorVisible() {
    return pointer_->reportedOnce() ? pointer_->visible() : inner_->cursorVisible();
}

} // namespace lumivane
