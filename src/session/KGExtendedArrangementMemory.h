#pragma once
#include "link/KGMonitorRecords.h"
#include "platform/DisplaySystem.h"
#include "platform/UserDefaults.h"
#include "support/KGStreamSettings.h"

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

inline constexpr const char* kExtendedArrangementPrefix = "com.kestrelgate.sender.extended-arrangement";

// Where the extended display was last placed: an offset from the main display's origin, or an
// absolute origin in global display points.
struct SavedExtendedDisplayArrangement {
    int32_t x = 0;
    int32_t y = 0;
    bool relativeToMain = false;
    bool operator==(const SavedExtendedDisplayArrangement&) const = default;
};

namespace KGExtendedArrangementMigration {
// Every run of characters outside A–Z, a–z, 0–9, ".", "_" and "-" becomes one "-".
std::string sanitizedIdentity(const std::string& identity);
// prefix "." sanitised identity "." width "x" height.
std::string key(const std::string& prefix, const std::string& identity, int64_t width, int64_t height);
// The dictionary under the current identity's key as it is; else the first older identity's
// dictionary holding integer "dx"/"dy" or "x"/"y", copied to the current key; else none.
std::optional<nlohmann::json> load(UserDefaults& defaults, const std::string& prefix,
                                   const std::string& identity,
                                   const std::vector<std::string>& legacyIdentities, int64_t width,
                                   int64_t height);
} // namespace KGExtendedArrangementMigration

// The discovered receiver that names the session's receiver, as far as the arrangement needs it.
struct KGArrangementReceiverMatch {
    std::string stableIdentity;
    std::string serviceName;
};

// The first discovered receiver that matches the stored identity or whose preferred,
// Thunderbolt (v4 or v6) or network address is the dialled one (an empty address matches
// nothing: a receiver without a Thunderbolt address is not every receiver). Works on the service's receiver
// records (fields `preferredIP`, `thunderboltIP`, `thunderboltIPv6`, `networkIP`, `serviceName`,
// `stableIdentity`, and `matchesPersistedIdentity(text)`).
template <class Receivers>
std::optional<KGArrangementReceiverMatch> matchingReceiver(const Receivers& receivers,
                                                           const std::string& selectedReceiverID,
                                                           const std::string& receiverIP) {
    const auto dialled = [&](const std::string& address) {
        return !receiverIP.empty() && address == receiverIP;
    };
    for (const auto& r : receivers) {
        if (r.matchesPersistedIdentity(selectedReceiverID) || dialled(r.preferredIP) ||
            dialled(r.thunderboltIP) || dialled(r.thunderboltIPv6) || dialled(r.networkIP))
            return KGArrangementReceiverMatch{r.stableIdentity, r.serviceName};
    }
    return std::nullopt;
}

// What names the session's receiver, from the session's few values.
struct KGArrangementReceiver {
    std::optional<KGArrangementReceiverMatch> match;
    std::string selectedReceiverID;
    std::optional<std::string> shortHostName;
    std::string receiverIP;
};

std::string receiverIdentityDiscriminator(const KGArrangementReceiver& receiver,
                                          const KGMonitorDisplayProfile& profile);
// discriminator "|" width "x" height: hashed into the extended display's numbers.
std::string extendedDisplayIdentityKey(const KGArrangementReceiver& receiver,
                                       const KGMonitorDisplayProfile& profile);
std::string extendedArrangementDefaultsKey(const KGArrangementReceiver& receiver,
                                           const KGMonitorDisplayProfile& profile);

// Saves where the extended virtual display sits, relative to the main display and absolute,
// when the session extends the desktop with an unmirrored virtual display and has a profile.
void persistExtendedDisplayArrangementIfNeeded(KGDisplayCaptureSource captureSource,
                                               const KGMonitorDisplayProfile* activeProfile,
                                               DisplayID virtualDisplayID, const DisplaySystem& displays,
                                               UserDefaults& defaults, const KGArrangementReceiver& receiver);

// "dx"/"dy" win over "x"/"y"; values outside 32 bits make the entry count as missing.
std::optional<SavedExtendedDisplayArrangement>
loadSavedExtendedDisplayArrangement(UserDefaults& defaults, const KGArrangementReceiver& receiver,
                                    const KGMonitorDisplayProfile& profile);

} // namespace lumivane
