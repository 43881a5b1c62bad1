#pragma once
#include "input/KGInputRelayPort.h"
#include "platform/InputFeed.h"

#include <string>
#include <vector>

namespace lumivane::testkit {

inline constexpr uint64_t kShift = EventFlags::shift, kControl = EventFlags::control,
                          kAlt = EventFlags::option, kSuper = EventFlags::command,
                          kCaps = EventFlags::capsLock;

// What a relay handed back: each record as "kind" or "kind code" / "kind dx,dy" / "kind sx,sy",
// each switch as "switch ±1" and each stop request as "deactivate", in one ordered list.
struct RelayLog {
    std::vector<std::string> lines;

    KGInputRelayPort::Handlers handlers(KGInputGestureMode mode) {
        KGInputRelayPort::Handlers h;
        h.gestureMode = mode;
        h.handler = [this](const KGMonitorInputEvent& e) { lines.push_back(text(e)); };
        h.switchHandler = [this](int direction) {
            lines.push_back(direction < 0 ? "switch -1" : "switch +1");
        };
        h.deactivateHandler = [this] { lines.push_back("deactivate"); };
        return h;
    }

    static std::string text(const KGMonitorInputEvent& e) {
        std::string line = e.kind;
        if (e.keyCode) line += " " + std::to_string(*e.keyCode);
        if (e.dx) line += " " + std::to_string(*e.dx) + "," + std::to_string(e.dy.value_or(0));
        if (e.scrollX) line += " " + std::to_string(*e.scrollX) + "," + std::to_string(e.scrollY.value_or(0));
        return line;
    }
};

// Events as a feed makes them.
inline InputFeedEvent keyEvent(uint16_t code, bool down, uint64_t flags = 0, bool local = false) {
    InputFeedEvent e;
    e.type = down ? InputFeedEvent::Type::keyDown : InputFeedEvent::Type::keyUp;
    e.keyCode = code;
    e.flags = flags;
    e.capsLocked = (flags & EventFlags::capsLock) != 0;
    e.local = local;
    return e;
}

inline InputFeedEvent buttonEvent(uint32_t button, bool down, bool local = false) {
    InputFeedEvent e;
    e.type = down ? InputFeedEvent::Type::buttonDown : InputFeedEvent::Type::buttonUp;
    e.button = button;
    e.local = local;
    return e;
}

inline InputFeedEvent motionEvent(double dx, double dy, EventPoint at = {500, 400}, bool local = false) {
    InputFeedEvent e;
    e.type = InputFeedEvent::Type::motion;
    e.dx = dx;
    e.dy = dy;
    e.location = at;
    e.screen = EventRect{0, 0, 1280, 800};
    e.local = local;
    return e;
}

} // namespace lumivane::testkit
