#pragma once
#include "platform/EventSystem.h"

#include <mutex>
#include <variant>
#include <vector>

namespace lumivane {

// Records what is posted, in order, and plays a pointer that tests place. A posted plain move
// or a warp moves the pointer; tap events are sent by the test.
class RecordingEventSystem final : public EventSystem {
public:
    struct Warp {
        EventPoint to;
        bool operator==(const Warp&) const = default;
    };
    struct Typed {
        uint16_t keyCode;
        uint32_t modifiers;
        bool operator==(const Typed&) const = default;
    };
    struct SpaceRequest {
        int direction;
        bool operator==(const SpaceRequest&) const = default;
    };
    using Posted = std::variant<MouseEvent, ScrollEvent, KeyEvent, Warp, Typed, SpaceRequest>;

    std::optional<EventPoint> pointerLocation() override;
    void warpPointer(EventPoint to) override;
    bool postMouse(const MouseEvent& event) override;
    bool postScroll(const ScrollEvent& event) override;
    bool postKey(const KeyEvent& event) override;
    std::optional<std::string> typeShortcut(uint16_t keyCode, uint32_t modifiers) override;
    // Recorded; answers what setSpaceSwitch gave (by default the request is made).
    SpaceSwitch switchSpace(int direction) override;
    std::vector<EventRect> activeDisplayBounds() override;
    double doubleClickInterval() override;
    std::unique_ptr<PointerTap> listenToPointer(std::function<void(const PointerTapEvent&)> onEvent) override;
    std::optional<CursorPicture> currentCursor() override;
    bool cursorVisible() override;

    // Test controls.
    void setPointer(std::optional<EventPoint> at);
    void setDisplays(std::vector<EventRect> displays);
    void setDoubleClickInterval(double seconds);
    void setCursor(std::optional<CursorPicture> cursor);
    void setCursorVisible(bool visible);
    void setTapAvailable(bool available);
    void setTypingError(std::optional<std::string> error);
    // Refuses every post and warp from now on, as a system that takes no input does: nothing is
    // recorded and the pointer stays.
    void setRefusing(bool refusing);
    void setSpaceSwitch(SpaceSwitch answer);
    // Sends an event to the open tap, if any, on the calling thread.
    void tap(PointerTapEvent event);
    bool tapOpen();

    std::vector<Posted> posted();
    std::vector<Posted> take();
    std::vector<MouseEvent> mouseEvents();
    std::vector<KeyEvent> keyEvents();

private:
    struct TapState;
    class Tap;

    std::mutex mutex_;
    std::vector<Posted> posted_;
    std::optional<EventPoint> pointer_{EventPoint{}};
    std::vector<EventRect> displays_{EventRect{0, 0, 1920, 1080}};
    double doubleClick_ = 0.5;
    std::optional<CursorPicture> cursor_;
    bool cursorVisible_ = true;
    bool tapAvailable_ = true;
    std::optional<std::string> typingError_;
    bool refusing_ = false;
    SpaceSwitch spaceSwitch_ = SpaceSwitch::requested;
    std::shared_ptr<TapState> tap_;
};

} // namespace lumivane
