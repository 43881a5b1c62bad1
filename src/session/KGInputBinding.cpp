#include "session/KGInputBinding.h"

#include <nlohmann/json.hpp>

namespace lumivane {

void to_json(nlohmann::json& j, const KGInputShortcut& shortcut) {
    j = nlohmann::json{{"keyCode", shortcut.keyCode}, {"modifiers", shortcut.modifiers}};
}

void from_json(const nlohmann::json& j, KGInputShortcut& shortcut) {
    j.at("keyCode").get_to(shortcut.keyCode);
    j.at("modifiers").get_to(shortcut.modifiers);
}

void to_json(nlohmann::json& j, const KGInputBinding& binding) {
    j = nlohmann::json{{"id", binding.id},
                       {"trigger", binding.trigger},
                       {"action", binding.action},
                       {"enabled", binding.enabled}};
}

void from_json(const nlohmann::json& j, KGInputBinding& binding) {
    j.at("id").get_to(binding.id);
    j.at("trigger").get_to(binding.trigger);
    j.at("action").get_to(binding.action);
    j.at("enabled").get_to(binding.enabled);
}

} // namespace lumivane
