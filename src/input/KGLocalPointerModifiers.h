#pragma once
#include "platform/EventSystem.h"

#include <array>
#include <cstdint>

namespace lumivane {

// The modifier flags held on the receiver while it controls this computer, and how they are
// added to a local pointer button or drag event.
struct KGLocalPointerModifiers {
    static constexpr uint64_t kMask =
        EventFlags::shift | EventFlags::control | EventFlags::option | EventFlags::command;
    static constexpr std::array<MouseEventType, 9> eventTypes{
        MouseEventType::leftMouseDown,  MouseEventType::leftMouseUp,  MouseEventType::leftMouseDragged,
        MouseEventType::rightMouseDown, MouseEventType::rightMouseUp, MouseEventType::rightMouseDragged,
        MouseEventType::otherMouseDown, MouseEventType::otherMouseUp, MouseEventType::otherMouseDragged};

    uint64_t remoteFlags = 0;

    // The event mask of eventTypes: one bit per type number.
    static uint64_t eventMask();
    // Adds the remote flags to a button or drag event that this program did not inject itself;
    // true when the event's flags changed. Flags are only ever added, moves never touched.
    bool apply(MouseEvent& event) const;
};

} // namespace lumivane
