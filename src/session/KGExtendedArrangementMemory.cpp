#include "session/KGExtendedArrangementMemory.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace lumivane {

namespace {

std::string trimmed(const std::string& text) {
    const char* space = " \t\n\r\v\f";
    size_t start = text.find_first_not_of(space);
    if (start == std::string::npos) return {};
    size_t end = text.find_last_not_of(space);
    return text.substr(start, end - start + 1);
}

// The first non-empty part of a "service|address" identity.
std::optional<std::string> firstBarPart(const std::string& text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('|', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) return text.substr(start, end - start);
        start = end + 1;
    }
    return std::nullopt;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

std::optional<nlohmann::json> dictionaryAt(UserDefaults& defaults, const std::string& key) {
    if (auto j = defaults.json(key); j && j->is_object()) return j;
    if (auto d = defaults.stringDictionary(key)) return nlohmann::json(*d);
    return std::nullopt;
}

bool holdsIntegers(const nlohmann::json& d, const char* a, const char* b) {
    return d.contains(a) && d.contains(b) && d[a].is_number_integer() && d[b].is_number_integer();
}

std::optional<int32_t> int32At(const nlohmann::json& d, const char* key) {
    const auto& v = d[key];
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
        return static_cast<int32_t>(u);
    }
    auto i = v.get<int64_t>();
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(i);
}

std::string panelSize(const KGMonitorDisplayProfile& profile) {
    return std::to_string(profile.panelWidth) + "x" + std::to_string(profile.panelHeight);
}

} // namespace

std::string KGExtendedArrangementMigration::sanitizedIdentity(const std::string& identity) {
    std::string out;
    bool inRun = false;
    for (char c : identity) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '_' || c == '-';
        if (kept) {
            out.push_back(c);
            inRun = false;
        } else if (!inRun) {
            out.push_back('-');
            inRun = true;
        }
    }
    return out;
}

std::string KGExtendedArrangementMigration::key(const std::string& prefix, const std::string& identity,
                                                int64_t width, int64_t height) {
    return prefix + "." + sanitizedIdentity(identity) + "." + std::to_string(width) + "x" +
           std::to_string(height);
}

std::optional<nlohmann::json> KGExtendedArrangementMigration::load(
    UserDefaults& defaults, const std::string& prefix, const std::string& identity,
    const std::vector<std::string>& legacyIdentities, int64_t width, int64_t height) {
    const std::string current = key(prefix, identity, width, height);
    if (auto d = dictionaryAt(defaults, current)) return d;
    for (const auto& legacy : legacyIdentities) {
        auto d = dictionaryAt(defaults, key(prefix, legacy, width, height));
        if (!d || !(holdsIntegers(*d, "dx", "dy") || holdsIntegers(*d, "x", "y"))) continue;
        defaults.setJson(current, *d);
        return d;
    }
    return std::nullopt;
}

std::string receiverIdentityDiscriminator(const KGArrangementReceiver& receiver,
                                          const KGMonitorDisplayProfile& profile) {
    if (receiver.match) return receiver.match->stableIdentity;
    const std::string id = trimmed(receiver.selectedReceiverID);
    if (!id.empty()) {
        if (startsWith(id, "receiver:") || startsWith(id, "service:")) return id;
        if (auto first = firstBarPart(id)) return "service:" + *first;
    }
    if (receiver.shortHostName) {
        std::string host = trimmed(*receiver.shortHostName);
        if (!host.empty()) return "host:" + host;
    }
    if (std::string name = trimmed(profile.receiverName); !name.empty()) return "receiver:" + name;
    return "address:" + trimmed(receiver.receiverIP);
}

std::string extendedDisplayIdentityKey(const KGArrangementReceiver& receiver,
                                       const KGMonitorDisplayProfile& profile) {
    return receiverIdentityDiscriminator(receiver, profile) + "|" + panelSize(profile);
}

std::string extendedArrangementDefaultsKey(const KGArrangementReceiver& receiver,
                                           const KGMonitorDisplayProfile& profile) {
    return KGExtendedArrangementMigration::key(kExtendedArrangementPrefix,
                                               receiverIdentityDiscriminator(receiver, profile),
                                               profile.panelWidth, profile.panelHeight);
}

void persistExtendedDisplayArrangementIfNeeded(KGDisplayCaptureSource captureSource,
                                               const KGMonitorDisplayProfile* activeProfile,
                                               DisplayID virtualDisplayID, const DisplaySystem& displays,
                                               UserDefaults& defaults,
                                               const KGArrangementReceiver& receiver) {
    if (captureSource != KGDisplayCaptureSource::extendedDesktop || !activeProfile || virtualDisplayID == 0)
        return;
    if (displays.isInMirrorSet(virtualDisplayID)) return;
    const DisplayRect v = displays.bounds(virtualDisplayID);
    const DisplayRect m = displays.bounds(displays.mainDisplay());
    const auto rounded = [](double value) { return static_cast<int64_t>(std::round(value)); };
    nlohmann::json entry = {
        {"dx", rounded(v.x - m.x)}, {"dy", rounded(v.y - m.y)}, {"x", rounded(v.x)}, {"y", rounded(v.y)}};
    defaults.setJson(extendedArrangementDefaultsKey(receiver, *activeProfile), entry);
}

std::optional<SavedExtendedDisplayArrangement>
loadSavedExtendedDisplayArrangement(UserDefaults& defaults, const KGArrangementReceiver& receiver,
                                    const KGMonitorDisplayProfile& profile) {
    std::vector<std::string> legacy;
    if (receiver.match) legacy.push_back("service:" + receiver.match->serviceName);
    if (receiver.selectedReceiverID.find('|') != std::string::npos)
        if (auto first = firstBarPart(receiver.selectedReceiverID)) legacy.push_back("service:" + *first);
    auto d = KGExtendedArrangementMigration::load(defaults, kExtendedArrangementPrefix,
                                                  receiverIdentityDiscriminator(receiver, profile), legacy,
                                                  profile.panelWidth, profile.panelHeight);
    if (!d) return std::nullopt;
    const auto pair = [&](const char* a, const char* b,
                          bool relative) -> std::optional<SavedExtendedDisplayArrangement> {
        if (!holdsIntegers(*d, a, b)) return std::nullopt;
        auto x = int32At(*d, a), y = int32At(*d, b);
        if (!x || !y) return std::nullopt;
        return SavedExtendedDisplayArrangement{*x, *y, relative};
    };
    if (auto relative = pair("dx", "dy", true)) return relative;
    return pair("x", "y", false);
}

} // namespace lumivane
