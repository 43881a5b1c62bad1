#include "service/KGReceiverPreferenceMigration.h"

#include "service/ServiceText.h"

namespace lumivane::KGReceiverPreferenceMigration {

namespace {
constexpr std::string_view kIdPrefix = "id:";
constexpr std::string_view kServicePrefix = "service:";
constexpr std::string_view kReceiverPrefix = "receiver:";
} // namespace

void copyIfMissing(const std::string& target, const std::vector<std::string>& candidates,
                   Dictionary& dictionary) {
    if (dictionary.contains(target)) return;
    for (const auto& candidate : candidates) {
        auto found = dictionary.find(candidate);
        if (found == dictionary.end()) continue;
        dictionary[target] = found->second;
        return;
    }
}

void migrateProfiles(Dictionary& dictionary, const std::string& identity, const Matcher& matchesIdentity) {
    std::vector<std::string> candidates;
    for (const auto& [key, value] : dictionary) // std::map iterates in ascending key order
        if (key.starts_with(kIdPrefix) && matchesIdentity(std::string_view(key).substr(kIdPrefix.size())))
            candidates.push_back(key);
    copyIfMissing(std::string(kIdPrefix) + identity, candidates, dictionary);
}

void migrateCodecs(Dictionary& dictionary, const std::string& identity, const std::string& serviceName,
                   const Matcher& matchesIdentity) {
    std::vector<std::string> candidates{std::string(kServicePrefix) + identity,
                                        std::string(kServicePrefix) + serviceName};
    for (const auto& [key, value] : dictionary) {
        bool serviceForm = key.starts_with(kServicePrefix) &&
                           matchesIdentity(std::string_view(key).substr(kServicePrefix.size()));
        if (matchesIdentity(key) || serviceForm) candidates.push_back(key);
    }
    copyIfMissing(identity, candidates, dictionary);
}

std::optional<std::string> codecKey(std::string_view identity, std::string_view receiverIP) {
    std::string_view trimmed = trimmedWhitespaceAndNewlines(identity);
    if (trimmed.starts_with(kReceiverPrefix) || trimmed.starts_with(kServicePrefix))
        return std::string(trimmed);
    if (std::string uuid = canonicalUUID(trimmed); !uuid.empty()) return std::string(kReceiverPrefix) + uuid;
    // The service name of a "name|address" form: the first non-empty piece between bars.
    size_t start = trimmed.find_first_not_of('|');
    if (start != std::string_view::npos) {
        std::string_view rest = trimmed.substr(start);
        return std::string(kServicePrefix) + std::string(rest.substr(0, rest.find('|')));
    }
    std::string_view address = trimmedWhitespaceAndNewlines(receiverIP);
    if (address.empty()) return std::nullopt;
    return "ip:" + std::string(address);
}

} // namespace lumivane::KGReceiverPreferenceMigration
