#pragma once
#include "platform/DisplayGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// Events are placed in the displays' global space.
using EventPoint = DisplayPoint;
using EventRect = DisplayRect;

// The event types of injected pointer events, with the platform's numbers.
enum class MouseEventType : uint32_t {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
};

enum class MouseButton : uint32_t { left = 0, right = 1, center = 2 };

// Modifier flags of posted events.
namespace EventFlags {
inline constexpr uint64_t capsLock = 0x10000;
inline constexpr uint64_t shift = 0x20000;
inline constexpr uint64_t control = 0x40000;
inline constexpr uint64_t option = 0x80000;
inline constexpr uint64_t command = 0x100000;
} // namespace EventFlags

struct MouseEvent {
    MouseEventType type = MouseEventType::mouseMoved;
    EventPoint location;
    MouseButton button = MouseButton::left;
    uint64_t flags = 0;
    // Absent: the state the event was made with (not set by the poster).
    std::optional<int64_t> clickState;
    int64_t deltaX = 0;
    int64_t deltaY = 0;
    // The event source's user data; the own-injection marker goes here.
    int64_t userData = 0;
    bool operator==(const MouseEvent&) const = default;
};

// A line-unit scroll: wheel 1 vertical, wheel 2 horizontal.
struct ScrollEvent {
    int32_t wheel1 = 0;
    int32_t wheel2 = 0;
    uint64_t flags = 0;
    int64_t userData = 0;
    bool operator==(const ScrollEvent&) const = default;
};

// A key by the wire's key code (the Mac's virtual key code).
struct KeyEvent {
    uint16_t keyCode = 0;
    bool down = true;
    uint64_t flags = 0;
    bool operator==(const KeyEvent&) const = default;
};

// The current system pointer's picture: premultiplied BGRA rows top to bottom, sizes in
// pixels, and the name the system gives the shape (empty when it has none).
struct CursorPicture {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::string name;
    uint64_t serial = 0;
    std::vector<uint8_t> bgra;
    bool operator==(const CursorPicture&) const = default;
};

// One pointer event seen by a listen-only tap.
struct PointerTapEvent {
    EventPoint location;
    // The event was posted by this process's own injection (the stand-in's own device).
    bool injected = false;
};

// A listen-only tap on pointer moves and drags; events arrive on the tap's own thread until the
// tap is destroyed (no callback runs after its destructor returns).
class PointerTap {
public:
    virtual ~PointerTap() = default;
};

// One physical input event seen by the listen-only input tap, raw: before any pointer
// acceleration, wherever it goes. The tap tells where it is bound, so that events bound for this
// program's own windows can be left to the program's own event handling.
struct InputTapEvent {
    enum class Kind { keyPress, keyRelease, buttonPress, buttonRelease, motion };
    Kind kind = Kind::motion;
    // Key events: the X key code; button events: the X button number (1 left, 2 middle, 3 right,
    // 4-7 wheel clicks, 8 and up further buttons).
    uint32_t detail = 0;
    // Motion: the device's raw relative movement, in device units.
    double dx = 0;
    double dy = 0;
    // The pointer's position after the event.
    EventPoint location;
    // Key events: the modifier flags (EventFlags) in effect after the event, and whether Caps
    // Lock is locked.
    uint64_t flags = 0;
    bool capsLocked = false;
    // Keys: the keyboard focus is a window of the listening program; everything else: the window
    // under the pointer is one.
    bool towardOwnWindow = false;
    // The event came from an XTest device (posted by a program, not by hardware).
    bool synthetic = false;
};

// Whose windows count as the listening program's own: X resource ids whose client bits equal
// `idBase` under `idMask` (the program's display connection's resource id base and mask).
struct InputTapOwner {
    uint32_t idBase = 0;
    uint32_t idMask = 0;
};

// A listen-only tap on keys, buttons and motion; events arrive on the tap's own thread until the
// tap is destroyed (no callback runs after its destructor returns).
class InputTap {
public:
    virtual ~InputTap() = default;
};

// Posting input events, warping and reading the pointer, listening to pointer movement, the
// current pointer picture, typing a shortcut (the "System Events" key code) and switching
// workspaces. All members are safe from any thread.
class EventSystem {
public:
    virtual ~EventSystem() = default;

    // The pointer's position; none when it cannot be read.
    virtual std::optional<EventPoint> pointerLocation() = 0;
    virtual void warpPointer(EventPoint to) = 0;
    // Each returns false when the event cannot be made or posted.
    virtual bool postMouse(const MouseEvent& event) = 0;
    virtual bool postScroll(const ScrollEvent& event) = 0;
    virtual bool postKey(const KeyEvent& event) = 0;
    // Types one key with the modifier bits of a shortcut (1 Control, 2 Option, 4 Shift,
    // 8 Command) held around it; an error text when it could not be typed.
    virtual std::optional<std::string> typeShortcut(uint16_t keyCode, uint32_t modifiers) = 0;

    // What asking for the workspace before or after the current one came to.
    enum class SpaceSwitch {
        requested,   // the window manager was asked to show the neighbouring workspace
        atEdge,      // already on the first (or last) workspace: spaces do not wrap
        unsupported, // no window manager here keeps workspaces that can be switched
        failed,      // the display could not be reached
    };
    // Moves to the workspace before (direction < 0) or after (> 0) the current one.
    virtual SpaceSwitch switchSpace(int direction) = 0;

    // The bounds of the active displays, in points, the main display first.
    virtual std::vector<EventRect> activeDisplayBounds() = 0;
    // Seconds within which a second press counts as a double click.
    virtual double doubleClickInterval() = 0;

    // None when no tap can be made (the caller polls instead).
    virtual std::unique_ptr<PointerTap>
    listenToPointer(std::function<void(const PointerTapEvent&)> onEvent) = 0;

    // None when no tap can be made (no display, or no XInput2 raw events).
    virtual std::unique_ptr<InputTap> listenToInput(InputTapOwner /*owner*/,
                                                    std::function<void(const InputTapEvent&)> /*onEvent*/) {
        return nullptr;
    }

    virtual std::optional<CursorPicture> currentCursor() = 0;
    virtual bool cursorVisible() = 0;

    // The process-wide backend: X11 on $DISPLAY (the recording fake in tests).
    static std::shared_ptr<EventSystem> shared();
    static std::shared_ptr<EventSystem> replaceShared(std::shared_ptr<EventSystem> next);
};

} // namespace lumivane
