#include "input/QELOwnDesktopKeys.h"

#include "platform/EventSystem.h"

namespace lumivane {

bool QELOwnDesktopKeys::shouldDrop(uint16_t keyCode, bool down, uint64_t flags) {
    if (!down) return held.erase(keyCode) > 0;
    if (held.count(keyCode)) return true; // a repeat
    constexpr uint64_t kModifiers =
        EventFlags::shift | EventFlags::control | EventFlags::option | EventFlags::command;
    if ((keyCode == 120 || keyCode == 144) && (flags & kModifiers) == EventFlags::command) {
        held.insert(keyCode);
        return true;
    }
    return false;
}

} // namespace lumivane
