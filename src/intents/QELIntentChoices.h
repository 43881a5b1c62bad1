#pragma once
#include "model/QELStoredChoices.h"
#include "support/KGDisplayCapturePreset.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumivane {

// The four choices a shortcut passes, by case name ("fiveK60", "onlyIMac", …): the name is what
// a saved shortcut or script stores. Each case has a title in both languages, from the language
// files (`key`, for a window that speaks another), and its model value.
template <class Value> struct QELIntentChoice {
    std::string_view name;
    std::string_view key;
    std::string title;
    std::string chineseTitle;
    Value value;
};

namespace QELIntentChoices {

// In declaration order, which is the order offered.
std::span<const QELIntentChoice<KGDisplayCapturePreset>> pictures();
std::span<const QELIntentChoice<QELSound>> sounds();
std::span<const QELIntentChoice<QELDisplayMode>> displayModes();
std::span<const QELIntentChoice<QELInputRole>> inputs();

// The picture a shortcut asks for when it names none: smooth4K60.
inline constexpr std::string_view kDefaultPicture = "smooth4K60";

// The case with exactly this name.
template <class Value>
std::optional<Value> named(std::span<const QELIntentChoice<Value>> cases, std::string_view name) {
    for (const auto& c : cases)
        if (c.name == name) return c.value;
    return std::nullopt;
}

// "a, b, c": the names, for an error that lists what may be asked.
template <class Value> std::string names(std::span<const QELIntentChoice<Value>> cases) {
    std::string out;
    for (const auto& c : cases) {
        if (!out.empty()) out += ", ";
        out += c.name;
    }
    return out;
}

} // namespace QELIntentChoices

} // namespace lumivane
