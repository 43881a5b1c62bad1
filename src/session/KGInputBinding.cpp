#include "session/KGInputBinding.h"

#include "session/KGKeyCodeNames.h"
#include "support/UUIDText.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <random>

namespace lumivane {

namespace {

using json = nlohmann::json;

uint64_t wholeNumber(const json& object, const char* key, uint64_t max) {
    const json& value = object.at(key);
    if (!value.is_number_integer())
        throw json::type_error::create(302, std::string("\"") + key + "\" is not a whole number", &value);
    if (value.is_number_unsigned() && value.get<uint64_t>() <= max) return value.get<uint64_t>();
    // A record built in code holds small numbers as signed ones.
    if (!value.is_number_unsigned() && value.get<int64_t>() >= 0 &&
        static_cast<uint64_t>(value.get<int64_t>()) <= max)
        return static_cast<uint64_t>(value.get<int64_t>());
    throw json::out_of_range::create(
        406, std::string("\"") + key + "\" is out of range 0..." + std::to_string(max), &value);
}

} // namespace

uint32_t KGInputShortcut::modifiersFrom(Qt::KeyboardModifiers flags) {
    uint32_t bits = 0;
    if (flags.testFlag(Qt::ControlModifier)) bits |= 1;
    if (flags.testFlag(Qt::AltModifier)) bits |= 2;
    if (flags.testFlag(Qt::ShiftModifier)) bits |= 4;
    if (flags.testFlag(Qt::MetaModifier)) bits |= 8;
    return bits;
}

std::string KGInputShortcut::displayString() const {
    std::string text;
    if (modifiers & 1) text += "⌃";
    if (modifiers & 2) text += "⌥";
    if (modifiers & 4) text += "⇧";
    if (modifiers & 8) text += "⌘";
    return text + KGKeyCodeNames::name(keyCode);
}

KGInputBinding KGInputBinding::make(KGInputShortcut trigger, KGInputShortcut action, bool enabled) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    const uint64_t high = (generator() & 0xFFFFFFFFFFFF0FFFull) | 0x4000;               // version 4
    const uint64_t low = (generator() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull; // variant 1
    char text[37];
    std::snprintf(text, sizeof text, "%08llX-%04llX-%04llX-%04llX-%012llX",
                  static_cast<unsigned long long>(high >> 32),
                  static_cast<unsigned long long>((high >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(high & 0xFFFF), static_cast<unsigned long long>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return {text, trigger, action, enabled};
}

void to_json(json& j, const KGInputShortcut& shortcut) {
    j = json{{"keyCode", shortcut.keyCode}, {"modifiers", shortcut.modifiers}};
}

void from_json(const json& j, KGInputShortcut& shortcut) {
    const auto keyCode = static_cast<uint16_t>(wholeNumber(j, "keyCode", UINT16_MAX));
    const auto modifiers = static_cast<uint32_t>(wholeNumber(j, "modifiers", UINT32_MAX));
    shortcut = {keyCode, modifiers};
}

void to_json(json& j, const KGInputBinding& binding) {
    const std::string upper = canonicalUUID(binding.id);
    j = json{{"id", upper.empty() ? binding.id : upper},
             {"trigger", binding.trigger},
             {"action", binding.action},
             {"enabled", binding.enabled}};
}

void from_json(const json& j, KGInputBinding& binding) {
    const json& idValue = j.at("id");
    std::string id = canonicalUUID(idValue.get<std::string>());
    if (id.empty()) throw json::type_error::create(302, "\"id\" is not a UUID", &idValue);
    auto trigger = j.at("trigger").get<KGInputShortcut>();
    auto action = j.at("action").get<KGInputShortcut>();
    const bool enabled = j.at("enabled").get<bool>();
    binding = {std::move(id), trigger, action, enabled};
}

} // namespace lumivane
