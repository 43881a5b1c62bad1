#pragma once
#include "platform/EventSystem.h"

#include <memory>

namespace lumivane {

class PipeWirePointer;

// Input of a Wayland desktop shared through the desktop portal: everything as `inner` does it,
// except the pointer, which no client may read there. Once the shared screen's cursor metadata
// placed it, its place and visibility are the metadata's, and pointer taps hear the metadata.
class PortalEventSystem final : public EventSystem {
public:
    PortalEventSystem(std::shared_ptr<PipeWirePointer> pointer, std::shared_ptr<EventSystem> inner);

    std::optional<EventPoint> pointerLocation() override;
    void warpPointer(EventPoint to) override { inner_->warpPointer(to); }
    bool postMouse(const MouseEvent& event) override { return inner_->postMouse(event); }
    bool postScroll(const ScrollEvent& event) override { return inner_->postScroll(event); }
    bool postKey(const KeyEvent& event) override { return inner_->postKey(event); }
    std::optional<std::string> typeShortcut(uint16_t keyCode, uint32_t modifiers) override {
        return inner_->typeShortcut(keyCode, modifiers);
    }
    SpaceSwitch switchSpace(int direction) override { return inner_->switchSpace(direction); }
    std::vector<EventRect> activeDisplayBounds() override { return inner_->activeDisplayBounds(); }
    double doubleClickInterval() override { return inner_->doubleClickInterval(); }
    std::unique_ptr<PointerTap> listenToPointer(std::function<void(const PointerTapEvent&)> onEvent) override;
    std::unique_ptr<InputTap> listenToInput(InputTapOwner owner,
                                            std::function<void(const InputTapEvent&)> onEvent) override {
        return inner_->listenToInput(owner, std::move(onEvent));
    }
    std::optional<CursorPicture> currentCursor() override { return inner_->currentCursor(); }
    bool cursorVisible() override;

private:
    std::shared_ptr<PipeWirePointer> pointer_;
    std::shared_ptr<EventSystem> inner_;
};

} // namespace lumivane
