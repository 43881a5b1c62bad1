#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace lumivane {

// One key with its modifier bits (1 Control, 2 Option, 4 Shift, 8 Command).
struct KGInputShortcut {
    uint16_t keyCode = 0;
    uint32_t modifiers = 0;
    bool operator==(const KGInputShortcut&) const = default;
};

// A shortcut typed on this computer when the receiver sends its trigger. `id` is a UUID text.
struct KGInputBinding {
    std::string id;
    KGInputShortcut trigger;
    KGInputShortcut action;
    bool enabled = true;
    bool operator==(const KGInputBinding&) const = default;
};

// Every key is required; a record that breaks that throws nlohmann::json's exceptions.
void to_json(nlohmann::json& j, const KGInputShortcut& shortcut);
void from_json(const nlohmann::json& j, KGInputShortcut& shortcut);
void to_json(nlohmann::json& j, const KGInputBinding& binding);
void from_json(const nlohmann::json& j, KGInputBinding& binding);

} // namespace lumivane
