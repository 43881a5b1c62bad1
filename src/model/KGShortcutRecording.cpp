#include "model/KGShortcutRecording.h"

#include "platform/MacKeyCodes.h"

namespace lumivane::KGShortcutRecording {

namespace {
constexpr uint32_t kXShift = 0x1, kXControl = 0x4, kXAlt = 0x8, kXSuper = 0x40;
// The wire's codes of the modifier keys themselves.
constexpr uint16_t kFirstModifierKey = 54, kLastModifierKey = 62;
} // namespace

uint32_t modifiersFromX11State(uint32_t state) {
    uint32_t bits = 0;
    if (state & kXControl) bits |= 1;
    if (state & kXAlt) bits |= 2;
    if (state & kXShift) bits |= 4;
    if (state & kXSuper) bits |= 8;
    return bits;
}

std::optional<KGInputShortcut> shortcutFromX11(uint32_t keyCode, uint32_t state) {
    if (keyCode > 0xff) return std::nullopt;
    const auto code = MacKeyCodes::macKeyCode(uint8_t(keyCode));
    if (!code || (*code >= kFirstModifierKey && *code <= kLastModifierKey)) return std::nullopt;
    return KGInputShortcut{*code, modifiersFromX11State(state)};
}

} // namespace lumivane::KGShortcutRecording
