#pragma once
#include "platform/EventSystem.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumivane {

// Typing a shortcut on this computer the way "System Events" would type a key code: the key
// with its modifiers held, posted as key events through the event stand-in (never a script or a
// shell, so no outside text can change what runs).
namespace KGSystemEventsTyping {

// The modifier clause of the equivalent "key code" command, for log lines: empty without a
// known bit, else " using {" + the phrases of the set bits in the order control (1), option (2),
// shift (4), command (8), joined by ", " + "}".
std::string appleScriptModifierClause(uint32_t modifiers);

// "key code " + the code + the clause: what was typed, for the input debug log.
std::string describe(uint16_t keyCode, uint32_t modifiers);

// Types the key; an error text when it could not be typed.
std::optional<std::string> type(EventSystem& events, uint16_t keyCode, uint32_t modifiers);

} // namespace KGSystemEventsTyping

} // namespace lumivane
