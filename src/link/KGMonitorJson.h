#pragma once
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

namespace lumivane {

// Reads the fields of one payload object with the records' rules: a required key must be
// present with the right JSON type; an optional key may be missing or null; any wrong type fails
// the whole record. Integer fields take JSON integers (or integral numbers such as 60.0) that fit
// their width; double fields take any finite number.
class KGMonitorJsonReader {
public:
    // Strings are moved out of `object` as they are read: each key is read once.
    explicit KGMonitorJsonReader(nlohmann::json& object) : object_(object), ok_(object.is_object()) {}

    template <typename T> T required(const char* key) {
        std::optional<T> value;
        if (ok_) {
            auto it = object_.find(key);
            if (it == object_.end() || it->is_null() || !(value = convert<T>(*it))) ok_ = false;
        }
        return value.value_or(T{});
    }

    template <typename T> std::optional<T> optional(const char* key) {
        if (!ok_) return std::nullopt;
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return std::nullopt;
        auto value = convert<T>(*it);
        if (!value) ok_ = false;
        return value;
    }

    bool ok() const { return ok_; }

    template <typename T> static std::optional<T> convert(nlohmann::json& value);

private:
    nlohmann::json& object_;
    bool ok_;
};

template <> std::optional<std::string> KGMonitorJsonReader::convert<std::string>(nlohmann::json& value);
template <> std::optional<bool> KGMonitorJsonReader::convert<bool>(nlohmann::json& value);
template <> std::optional<double> KGMonitorJsonReader::convert<double>(nlohmann::json& value);
template <> std::optional<int64_t> KGMonitorJsonReader::convert<int64_t>(nlohmann::json& value);
template <> std::optional<uint64_t> KGMonitorJsonReader::convert<uint64_t>(nlohmann::json& value);
template <> std::optional<uint32_t> KGMonitorJsonReader::convert<uint32_t>(nlohmann::json& value);
template <> std::optional<uint16_t> KGMonitorJsonReader::convert<uint16_t>(nlohmann::json& value);

// Builds one compact payload object, fields in the order written. Fails on a double that is not
// finite (JSON has no spelling for it) and on a string that is not valid UTF-8.
class KGMonitorJsonWriter {
public:
    template <typename T> void field(const char* key, const T& value) {
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value)) ok_ = false;
        }
        object_[key] = value;
    }
    template <typename T> void optional(const char* key, const std::optional<T>& value) {
        if (value) field(key, *value);
    }

    // The JSON text, or no value when a field could not be written.
    std::optional<std::string> text() const;

private:
    nlohmann::ordered_json object_ = nlohmann::ordered_json::object();
    bool ok_ = true;
};

// Parses a payload in place, without exceptions; a discarded value (is_discarded()) when it is
// not JSON or nests deeper than kMaxJsonDepth. Strings are moved out of the parser, never copied.
nlohmann::json parseMonitorPayload(std::span<const uint8_t> payload);

} // namespace lumivane
