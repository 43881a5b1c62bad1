#include "service/PersistedSession.h"

#include "platform/BoundedJson.h"
#include "service/ServiceText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace lumivane {

namespace {

using json = nlohmann::json;

// Thrown only inside this file; decode() turns it into an absent record and a reason.
struct DecodeFailure {
    std::string reason;
};

enum class Shape { string, boolean, number, array, object };

const char* shapeName(Shape shape) {
    switch (shape) {
    case Shape::string:
        return "a string";
    case Shape::boolean:
        return "a boolean";
    case Shape::number:
        return "a number";
    case Shape::array:
        return "an array";
    case Shape::object:
        return "an object";
    }
    return "a value";
}

bool hasShape(const json& value, Shape shape) {
    switch (shape) {
    case Shape::string:
        return value.is_string();
    case Shape::boolean:
        return value.is_boolean();
    case Shape::number:
        return value.is_number();
    case Shape::array:
        return value.is_array();
    case Shape::object:
        return value.is_object();
    }
    return false;
}

const json& required(const json& object, const char* key, Shape shape) {
    auto found = object.find(key);
    if (found == object.end()) throw DecodeFailure{std::string("missing \"") + key + "\""};
    if (!hasShape(*found, shape))
        throw DecodeFailure{std::string("\"") + key + "\" is not " + shapeName(shape)};
    return *found;
}

const json* optional(const json& object, const char* key, Shape shape) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    if (!hasShape(*found, shape))
        throw DecodeFailure{std::string("\"") + key + "\" is not " + shapeName(shape)};
    return &*found;
}

// A binding is read by its own JSON rules; their complaint, without the library's prefix, says why.
KGInputBinding decodeBinding(const json& element) {
    try {
        return element.get<KGInputBinding>();
    } catch (const json::exception& e) {
        std::string_view why = e.what();
        if (const auto end = why.find("] "); end != std::string_view::npos) why.remove_prefix(end + 2);
        throw DecodeFailure{"a binding is unreadable: " + std::string(why)};
    }
}

PersistedSession decodeRecord(const json& object) {
    if (!object.is_object()) throw DecodeFailure{"a record is not an object"};
    PersistedSession r;
    // A text past the bound costs that field only.
    auto text = [&](const char* key) {
        const auto& value = required(object, key, Shape::string).get_ref<const std::string&>();
        return value.size() > PersistedSession::kMaxTextBytes ? std::string() : value;
    };
    auto optionalText = [&](const char* key) -> std::optional<std::string> {
        auto v = optional(object, key, Shape::string);
        if (!v || v->get_ref<const std::string&>().size() > PersistedSession::kMaxTextBytes)
            return std::nullopt;
        return v->get<std::string>();
    };
    r.transportKind = text("transportKind");
    r.localInterfaceIP = text("localInterfaceIP");
    r.receiverIP = text("receiverIP");
    r.selectedReceiverID = text("selectedReceiverID");
    r.capturePreset = text("capturePreset");
    r.captureSource = text("captureSource");
    r.audioEnabled = required(object, "audioEnabled", Shape::boolean).get<bool>();
    r.brightness = required(object, "brightness", Shape::number).get<double>();
    r.inputGestureMode = text("inputGestureMode");
    if (auto v = optional(object, "volume", Shape::number)) r.volume = v->get<double>();
    r.inputControlRole = optionalText("inputControlRole");
    if (auto v = optional(object, "inputBindings", Shape::array)) {
        std::vector<KGInputBinding> bindings;
        for (const auto& element : *v)
            bindings.push_back(decodeBinding(element));
        r.inputBindings = std::move(bindings);
    }
    if (auto v = optional(object, "matchRenderToStream", Shape::boolean))
        r.matchRenderToStream = v->get<bool>();
    r.codecPreference = optionalText("codecPreference");
    return r;
}

} // namespace

double clampedBrightness(double level) {
    return std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 1.0;
}

double clampedVolume(double level) {
    return std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.5;
}

std::optional<PersistedSession> PersistedSession::decode(const nlohmann::json& object, std::string* error) {
    try {
        return decodeRecord(object);
    } catch (const DecodeFailure& failure) {
        if (error) *error = failure.reason;
        return std::nullopt;
    }
}

nlohmann::json PersistedSession::encoded() const {
    json bindings = json::array();
    for (const auto& binding : inputBindings.value_or(std::vector<KGInputBinding>{}))
        bindings.push_back(binding);
    // A text past the bound would be dropped at the next read: it is dropped here already.
    auto text = [](const std::string& value) { return value.size() > kMaxTextBytes ? std::string() : value; };
    // A number that is not finite would be written as null and fail the next read.
    return json{{"transportKind", text(transportKind)},
                {"localInterfaceIP", text(localInterfaceIP)},
                {"receiverIP", text(receiverIP)},
                {"selectedReceiverID", text(selectedReceiverID)},
                {"capturePreset", text(capturePreset)},
                {"captureSource", text(captureSource)},
                {"audioEnabled", audioEnabled},
                {"brightness", clampedBrightness(brightness)},
                {"inputGestureMode", text(inputGestureMode)},
                {"volume", clampedVolume(volume.value_or(0.5))},
                {"inputControlRole", text(inputControlRole.value_or("off"))},
                {"inputBindings", std::move(bindings)},
                {"matchRenderToStream", matchRenderToStream.value_or(false)},
                {"codecPreference", text(codecPreference.value_or("automatic"))}};
}

std::optional<std::vector<PersistedSession>> PersistedSession::decodeList(std::span<const uint8_t> bytes,
                                                                          std::string* error) {
    std::string why;
    json parsed = parseBoundedJson(bytes, &why, kMaxJsonDepth, kMaxRecords);
    if (parsed.is_discarded()) {
        if (why.starts_with("more than")) why = "more than " + std::to_string(kMaxRecords) + " sessions";
        if (error) *error = why.starts_with("nested") || why.starts_with("more than") ? why : "not JSON";
        return std::nullopt;
    }
    if (!parsed.is_array()) {
        if (error) *error = "not an array";
        return std::nullopt;
    }
    std::vector<PersistedSession> records;
    for (size_t i = 0; i < parsed.size(); ++i) {
        std::string reason;
        auto record = decode(parsed[i], &reason);
        if (!record) {
            if (error) *error = "record " + std::to_string(i + 1) + ": " + reason;
            return std::nullopt;
        }
        records.push_back(std::move(*record));
    }
    return records;
}

std::vector<uint8_t> PersistedSession::encodeList(const std::vector<PersistedSession>& records) {
    json array = json::array();
    for (const auto& record : records)
        array.push_back(record.encoded());
    // Invalid UTF-8 in a text becomes U+FFFD rather than failing the save.
    std::string text = array.dump(-1, ' ', false, json::error_handler_t::replace);
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace lumivane
