#pragma once
#include <cstdint>
#include <optional>

namespace lumivane {

// The modifier keys among the Mac's virtual key codes, as the bits of a shortcut's modifiers.
namespace KGInputBindingEngine {

// 54 and 55 (Command) → 8, 56 and 60 (Shift) → 4, 58 and 61 (Option) → 2, 59 and 62 (Control)
// → 1; none for every other key, Caps Lock (57) and Function (63) included.
std::optional<uint32_t> modifierBit(uint16_t keyCode);

} // namespace KGInputBindingEngine

} // namespace lumivane
