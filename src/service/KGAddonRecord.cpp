#include "service/KGAddonRecord.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace lumivane {

namespace {

using nlohmann::json;

const json* member(const json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool requiredString(const json& object, const char* key, std::string& out) {
    const json* value = member(object, key);
    if (!value || !value->is_string()) return false;
    out = value->get<std::string>();
    return true;
}

bool requiredBool(const json& object, const char* key, bool& out) {
    const json* value = member(object, key);
    if (!value || !value->is_boolean()) return false;
    out = value->get<bool>();
    return true;
}

// Missing or null is absent; any other non-text rejects the file.
bool optionalString(const json& object, const char* key, std::optional<std::string>& out) {
    const json* value = member(object, key);
    if (!value || value->is_null()) return true;
    if (!value->is_string()) return false;
    out = value->get<std::string>();
    return true;
}

int64_t pieceValue(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    int64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size() || piece.empty()) return 0;
    return value;
}

std::vector<int64_t> versionPieces(std::string_view text) {
    std::vector<int64_t> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) dot = text.size();
        if (dot > start) out.push_back(pieceValue(text.substr(start, dot - start)));
        start = dot + 1;
    }
    return out;
}

} // namespace

std::optional<KGAddonManifest> KGAddonManifest::decode(std::string_view text) {
    const json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    KGAddonManifest manifest;
    if (!requiredString(object, "id", manifest.id) || !requiredString(object, "name", manifest.name) ||
        !requiredString(object, "version", manifest.version) ||
        !requiredString(object, "summary", manifest.summary) ||
        !optionalString(object, "author", manifest.author) ||
        !optionalString(object, "websiteURL", manifest.websiteURL) ||
        !optionalString(object, "documentationURL", manifest.documentationURL) ||
        !optionalString(object, "minimumSenderVersion", manifest.minimumSenderVersion) ||
        !requiredBool(object, "experimental", manifest.experimental) ||
        !requiredBool(object, "defaultEnabled", manifest.defaultEnabled))
        return std::nullopt;
    const json* capabilities = member(object, "capabilities");
    if (!capabilities || !capabilities->is_array()) return std::nullopt;
    for (const auto& entry : *capabilities) {
        if (!entry.is_string()) return std::nullopt;
        auto capability = fromRawValue<KGAddonCapability>(entry.get<std::string>());
        if (!capability) return std::nullopt;
        manifest.capabilities.push_back(*capability);
    }
    return manifest;
}

std::string KGAddonManifest::encode() const {
    // nlohmann::json sorts keys; the text is built in the manifest's own order.
    std::string out = "{";
    auto add = [&](const char* key, const json& value) {
        if (out.size() > 1) out += ",";
        out += json(key).dump() + ":" + value.dump();
    };
    add("id", id);
    add("name", name);
    add("version", version);
    add("summary", summary);
    if (author) add("author", *author);
    if (websiteURL) add("websiteURL", *websiteURL);
    if (documentationURL) add("documentationURL", *documentationURL);
    if (minimumSenderVersion) add("minimumSenderVersion", *minimumSenderVersion);
    json list = json::array();
    for (auto capability : capabilities)
        list.push_back(std::string(rawValue(capability)));
    add("capabilities", list);
    add("experimental", experimental);
    add("defaultEnabled", defaultEnabled);
    return out + "}";
}

int compareAddonVersion(std::string_view lhs, std::string_view rhs) {
    const auto left = versionPieces(lhs);
    const auto right = versionPieces(rhs);
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int64_t a = i < left.size() ? left[i] : 0;
        const int64_t b = i < right.size() ? right[i] : 0;
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

} // namespace lumivane
