#pragma once
#include "platform/EventSystem.h"

#include <mutex>
#include <string>

struct xcb_connection_t;

namespace lumivane {

// Input on an X display: XTest posts buttons, wheels, moves and keys; XWarpPointer and
// XQueryPointer move and read the pointer; XInput2 raw events feed the listen-only tap (each on
// its own connection and thread); XFixes gives the pointer's picture and name; workspaces are
// the EWMH desktops of the window manager. Points are X pixels. X keeps no click counts or event user data,
// so those fields of posted events are not carried; an injected event is told apart by its source device, the
// XTest pointer.
class XcbEventSystem final : public EventSystem {
public:
    // Connects to `display` (empty: $DISPLAY); a failed connection makes every call fail.
    explicit XcbEventSystem(const std::string& display = {});
    ~XcbEventSystem() override;

    bool connected() const { return connection_ != nullptr; }

    std::optional<EventPoint> pointerLocation() override;
    void warpPointer(EventPoint to) override;
    bool postMouse(const MouseEvent& event) override;
    bool postScroll(const ScrollEvent& event) override;
    bool postKey(const KeyEvent& event) override;
    std::optional<std::string> typeShortcut(uint16_t keyCode, uint32_t modifiers) override;
    // Asks the window manager for the neighbouring desktop with a _NET_CURRENT_DESKTOP client
    // message to the root window; unsupported without a running EWMH window manager.
    SpaceSwitch switchSpace(int direction) override;
    std::vector<EventRect> activeDisplayBounds() override;
    double doubleClickInterval() override { return 0.5; }
    std::unique_ptr<PointerTap> listenToPointer(std::function<void(const PointerTapEvent&)> onEvent) override;
    std::unique_ptr<InputTap> listenToInput(InputTapOwner owner,
                                            std::function<void(const InputTapEvent&)> onEvent) override;
    std::optional<CursorPicture> currentCursor() override;
    bool cursorVisible() override { return true; }

    // Most wheel clicks one scroll event turns into; larger amounts are clamped.
    static constexpr int kMaxWheelClicks = 100;

private:
    bool fakeInput(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0);
    bool sync();
    uint32_t atom(const char* name);
    std::optional<uint32_t> cardinal(uint32_t window, uint32_t property, uint32_t type);

    std::string display_;
    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    bool hasXTest_ = false;
    bool hasXFixes_ = false;
};

} // namespace lumivane
