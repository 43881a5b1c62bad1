#include "support/KGStreamSettings.h"

#include <nlohmann/json.hpp>

namespace lumivane {

bool changesCursorCaptureMode(KGInputControlRole newRole, KGInputControlRole oldRole, bool largeCursorEnabled,
                              bool receiverDrawsPointer) {
    if (!receiverDrawsPointer || largeCursorEnabled) return false;
    return (oldRole == KGInputControlRole::senderMaster) != (newRole == KGInputControlRole::senderMaster);
}

void to_json(nlohmann::json& j, KGDisplayCodecPreference preference) {
    j = std::string(rawValue(preference));
}

void from_json(const nlohmann::json& j, KGDisplayCodecPreference& preference) {
    const auto* text = j.get_ptr<const std::string*>();
    const auto parsed = text ? fromRawValue<KGDisplayCodecPreference>(*text) : std::nullopt;
    if (!parsed) throw nlohmann::json::type_error::create(302, "not a codec preference", &j);
    preference = *parsed;
}

} // namespace lumivane
