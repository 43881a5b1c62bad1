#pragma once
#include <cstdint>
#include <set>

namespace lumivane {

// Keys that belong to this computer's own desktop and never reach a receiver: F2 (120) and the
// brightness-up key (144) with Super alone among Shift, Control, Alt and Super. `held` keeps the
// codes whose key-down was withheld, so that their repeats and key-up are withheld too.
struct QELOwnDesktopKeys {
    std::set<uint16_t> held;

    // Whether the key event is withheld; remembers withheld key-downs until their key-up.
    bool shouldDrop(uint16_t keyCode, bool down, uint64_t flags);
};

} // namespace lumivane
