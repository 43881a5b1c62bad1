#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>

struct xcb_connection_t;

namespace lumivane {

// A connection of its own that listens to XInput2 raw events on the root window of `display`:
// what the pointer and input taps share. The caller owns `connection` and disconnects it.
struct XInput2Root {
    xcb_connection_t* connection = nullptr;
    uint32_t root = 0;
    uint8_t opcode = 0;         // the XInput extension's major opcode, as raw events carry it
    std::set<int> xtestDevices; // the XTest slave devices ("… XTEST pointer", "… XTEST keyboard")
};

// Opens the connection, checks for XInput 2 and selects `rawEventMask` (XCB_INPUT_XI_EVENT_MASK_RAW_*)
// from every master device; nothing when the server cannot.
std::optional<XInput2Root> openXInput2Root(const std::string& display, uint32_t rawEventMask);

} // namespace lumivane
