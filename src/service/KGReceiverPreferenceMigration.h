#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// Per-receiver preferences were once keyed by a bare service name, a service name with "|" and
// an address, or a "service:" form. These copy such a value to the receiver's identity key,
// leaving the old key in place, so a receiver keeps its choices whatever it was called before.
namespace KGReceiverPreferenceMigration {

using Dictionary = std::map<std::string, std::string>;
using Matcher = std::function<bool(std::string_view stored)>;

// Stores the value of the first candidate present under `target`, unless `target` exists.
void copyIfMissing(const std::string& target, const std::vector<std::string>& candidates,
                   Dictionary& dictionary);

// Display profiles are keyed "id:" + identity.
void migrateProfiles(Dictionary& dictionary, const std::string& identity, const Matcher& matchesIdentity);

// Codec choices are keyed by the identity itself.
void migrateCodecs(Dictionary& dictionary, const std::string& identity, const std::string& serviceName,
                   const Matcher& matchesIdentity);

// The key a codec choice is stored under: the identity when it is one, "receiver:" + an upper-case
// UUID, "service:" + the service name before "|", else "ip:" + the address; none when both are blank.
std::optional<std::string> codecKey(std::string_view identity, std::string_view receiverIP);

} // namespace KGReceiverPreferenceMigration
} // namespace lumivane
