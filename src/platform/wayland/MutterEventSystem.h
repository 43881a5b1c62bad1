#pragma once
#include "platform/EventSystem.h"

#include <memory>

namespace lumivane {

class MutterCastDirectory;
class DisplaySystem;

// Input of a GNOME Wayland session: posted through the remote desktop sessions of the running
// screen casts (see MutterCastDirectory). A Wayland client can neither read the pointer nor listen
// to the desktop's keys: the pointer is where the injected moves and the casts' cursor metadata
// put it, pointer taps hear that metadata, and there is no input tap (this computer's keyboard
// cannot be relayed to the receiver) and no workspace switch.
class MutterEventSystem final : public EventSystem {
public:
    MutterEventSystem(std::shared_ptr<MutterCastDirectory> casts, std::shared_ptr<DisplaySystem> displays);

    std::optional<EventPoint> pointerLocation() override;
    void warpPointer(EventPoint to) override;
    bool postMouse(const MouseEvent& event) override;
    bool postScroll(const ScrollEvent& event) override;
    bool postKey(const KeyEvent& event) override;
    std::optional<std::string> typeShortcut(uint16_t keyCode, uint32_t modifiers) override;
    SpaceSwitch switchSpace(int) override { return SpaceSwitch::unsupported; }
    std::vector<EventRect> activeDisplayBounds() override;
    double doubleClickInterval() override { return 0.4; }
    std::unique_ptr<PointerTap> listenToPointer(std::function<void(const PointerTapEvent&)> onEvent) override;
    std::optional<CursorPicture> currentCursor() override { return std::nullopt; }
    bool cursorVisible() override;

    // Pixels one wheel line scrolls.
    static constexpr double kPixelsPerLine = 10;

private:
    std::shared_ptr<MutterCastDirectory> casts_;
    std::shared_ptr<DisplaySystem> displays_;
};

} // namespace lumivane
