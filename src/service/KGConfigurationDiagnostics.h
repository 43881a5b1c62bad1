#pragma once
#include "support/RawValueEnum.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

enum class KGConfigurationCheckState { passed, attention, pending };

template <> struct EnumCases<KGConfigurationCheckState> {
    static constexpr std::array<std::pair<KGConfigurationCheckState, std::string_view>, 3> kCases{{
        {KGConfigurationCheckState::passed, "passed"},
        {KGConfigurationCheckState::attention, "attention"},
        {KGConfigurationCheckState::pending, "pending"},
    }};
};

// One row of the setup check; the surfaces look its keys up in the language files and fill the
// texts' placeholders from `values`.
struct KGConfigurationCheck {
    std::string id;
    KGConfigurationCheckState state = KGConfigurationCheckState::pending;
    std::string titleKey;
    std::string detailKey;
    std::map<std::string, std::string> values;
    bool operator==(const KGConfigurationCheck&) const = default;
};

// Everything the setup check needs to know about one session.
struct KGConfigurationDiagnosticSnapshot {
    bool hasScreenRecording = false;
    bool screenRecordingNotKnownYet = false;
    bool transportIsThunderbolt = false;
    std::optional<std::string> localInterfaceName;
    std::string receiverAddress;
    bool receiverProfileAvailable = false;
    std::optional<bool> receiverSupportsHEVC;
    bool requiresHEVC = false;
    std::optional<double> cableRate;
    bool requiresSenderInputMonitoring = false;
    bool senderInputMonitoringGranted = false;
    bool requiresSenderAccessibility = false;
    bool senderAccessibilityGranted = false;
    bool senderAccessibilityNotKnownYet = false;
    bool requiresReceiverInputMonitoring = false;
    std::optional<bool> receiverInputMonitoringGranted;
    bool requiresReceiverAccessibility = false;
    std::optional<bool> receiverAccessibilityGranted;
};

namespace KGConfigurationDiagnostics {
// The detail of a permission row while the desktop has still to answer.
inline constexpr const char* kNotKnownYetKey = "sender.diagnostics.compositor_asked";
// Five fixed rows, then the input permission rows the snapshot requires.
std::vector<KGConfigurationCheck> checks(const KGConfigurationDiagnosticSnapshot& snapshot);
// A permission of this computer that is not granted: its row sends the person to the Permissions
// window, which names the cause and the mend.
bool sendsToPermissions(const KGConfigurationCheck& check);
} // namespace KGConfigurationDiagnostics

} // namespace lumivane
