#pragma once
#include "platform/BoundedJson.h"
#include "platform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>

// Records kept in the user defaults as JSON-encoded data (T converts with to_json/from_json).
// Kept apart from UserDefaults.h so that only the code that reads or writes a record compiles
// all of nlohmann/json.
namespace lumivane {

template <class T> std::optional<T> UserDefaults::decoded(const std::string& key) const {
    auto bytes = data(key);
    if (!bytes) return std::nullopt;
    auto parsed = parseBoundedJson(std::span<const uint8_t>(*bytes));
    if (parsed.is_discarded()) return std::nullopt;
    try {
        return parsed.template get<T>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

template <class T> bool UserDefaults::setEncoded(const std::string& key, const T& value) {
    std::string text = nlohmann::json(value).dump();
    return setData(key, Data(text.begin(), text.end()));
}

} // namespace lumivane
