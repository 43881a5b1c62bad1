#pragma once
#include <cstdint>
#include <optional>

namespace lumivane {

// The fixed table between the wire's key codes (the Mac's virtual key codes, ANSI layout) and X
// key codes of the evdev keymap (Linux input code + 8). Keys are matched by position, so Command
// is the Super key, Option is Alt.
namespace MacKeyCodes {

std::optional<uint8_t> xKeyCode(uint16_t macKeyCode);
std::optional<uint16_t> macKeyCode(uint8_t xKeyCode);

} // namespace MacKeyCodes

} // namespace lumivane
