#include "input/KGLocalPointerModifiers.h"

#include "session/KGInputInjector.h"

#include <algorithm>

namespace lumivane {

uint64_t KGLocalPointerModifiers::eventMask() {
    uint64_t mask = 0;
    for (MouseEventType type : eventTypes)
        if (uint32_t(type) < 64) mask |= uint64_t(1) << uint32_t(type);
    return mask;
}

bool KGLocalPointerModifiers::apply(MouseEvent& event) const {
    if (std::find(eventTypes.begin(), eventTypes.end(), event.type) == eventTypes.end()) return false;
    if (event.userData == KGInputInjector::kOwnInjectionMarker) return false;
    const uint64_t flags = (remoteFlags & kMask) | event.flags;
    if (flags == event.flags) return false;
    event.flags = flags;
    return true;
}

} // namespace lumivane
