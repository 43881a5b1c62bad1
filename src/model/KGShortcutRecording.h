#pragma once
#include "session/KGInputBinding.h"

#include <cstdint>
#include <optional>

namespace lumivane {

// What a key press recorded for an input binding means: the key by its X key code through the
// wire's key table and the X modifier state, never by the toolkit's key, so a shortcut means the
// same key on any layout.
namespace KGShortcutRecording {

// The shortcut bits (Control 1, Alt 2, Shift 4, Super 8) of an X key event's state.
uint32_t modifiersFromX11State(uint32_t state);
// The shortcut a press gives; none for a key the wire has no code for, or a modifier key alone.
std::optional<KGInputShortcut> shortcutFromX11(uint32_t keyCode, uint32_t state);

} // namespace KGShortcutRecording

} // namespace lumivane
