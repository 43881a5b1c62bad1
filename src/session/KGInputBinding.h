#pragma once
#include <QtCore/qnamespace.h>
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace lumivane {

// One key with its modifier bits (1 Control, 2 Option, 4 Shift, 8 Command; no other bit is set).
struct KGInputShortcut {
    uint16_t keyCode = 0; // the Mac's virtual key code, as on the wire
    uint32_t modifiers = 0;
    bool operator==(const KGInputShortcut&) const = default;

    // Qt's keyboard modifiers as bits: Control 1, Alt 2, Shift 4, Meta (the Super key) 8. The
    // rest (keypad, group switch) is ignored; Qt has no flag for Caps Lock or Num Lock.
    static uint32_t modifiersFrom(Qt::KeyboardModifiers flags);
    // "⌃⌥⇧⌘" for the set bits, always in that order, then the key's name: ⌃⌘K, Space, key200.
    std::string displayString() const;
};

// When the receiver's keyboard controls this computer and sends `trigger`, `action` is typed here
// in its place. `id` is a UUID text, upper-case.
struct KGInputBinding {
    std::string id;
    KGInputShortcut trigger;
    KGInputShortcut action;
    bool enabled = true;
    bool operator==(const KGInputBinding&) const = default;

    // A binding made in code: a new random id.
    static KGInputBinding make(KGInputShortcut trigger, KGInputShortcut action, bool enabled = true);
};

// The one JSON form of shortcuts and bindings (the persisted sessions' "inputBindings" hold it).
// Every key is required and nothing is filled in: a missing key, a value of another type, a key
// code past 65535, modifiers past 4294967295 or an "id" that is no UUID throws nlohmann::json's
// exceptions. The id is written upper-case.
void to_json(nlohmann::json& j, const KGInputShortcut& shortcut);
void from_json(const nlohmann::json& j, KGInputShortcut& shortcut);
void to_json(nlohmann::json& j, const KGInputBinding& binding);
void from_json(const nlohmann::json& j, KGInputBinding& binding);

} // namespace lumivane

template <> struct std::hash<lumivane::KGInputShortcut> {
    size_t operator()(const lumivane::KGInputShortcut& shortcut) const noexcept {
        size_t seed = std::hash<uint16_t>{}(shortcut.keyCode);
        return seed ^ (std::hash<uint32_t>{}(shortcut.modifiers) + 0x9e3779b97f4a7c15ull + (seed << 6) +
                       (seed >> 2));
    }
};
