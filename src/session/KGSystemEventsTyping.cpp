#include "session/KGSystemEventsTyping.h"

#include <string_view>
#include <utility>

namespace lumivane::KGSystemEventsTyping {

namespace {
constexpr std::pair<uint32_t, std::string_view> kPhrases[] = {
    {1, "control down"}, {2, "option down"}, {4, "shift down"}, {8, "command down"}};
}

std::string appleScriptModifierClause(uint32_t modifiers) {
    std::string phrases;
    for (auto [bit, phrase] : kPhrases) {
        if (!(modifiers & bit)) continue;
        if (!phrases.empty()) phrases += ", ";
        phrases += phrase;
    }
    return phrases.empty() ? std::string() : " using {" + phrases + "}";
}

std::string describe(uint16_t keyCode, uint32_t modifiers) {
    return "key code " + std::to_string(keyCode) + appleScriptModifierClause(modifiers);
}

std::optional<std::string> type(EventSystem& events, uint16_t keyCode, uint32_t modifiers) {
    return events.typeShortcut(keyCode, modifiers);
}

} // namespace lumivane::KGSystemEventsTyping
