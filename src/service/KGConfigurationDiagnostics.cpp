#include "service/KGConfigurationDiagnostics.h"

#include "platform/InterfaceNaming.h"

#include <cstdio>

namespace lumivane::KGConfigurationDiagnostics {

namespace {

using State = KGConfigurationCheckState;

KGConfigurationCheck row(std::string id, State state, std::string title, std::string detail,
                         std::map<std::string, std::string> values = {}) {
    return {std::move(id), state, std::move(title), std::move(detail), std::move(values)};
}

// `notKnownYet`: the desktop has still to answer, which is no fault yet.
KGConfigurationCheck grantCheck(const char* id, bool granted, const char* missingKey,
                                bool notKnownYet = false) {
    const std::string title = std::string("sender.diagnostics.") + id;
    if (notKnownYet) return row(id, State::pending, title, kNotKnownYetKey);
    return row(id, granted ? State::passed : State::attention, title,
               granted ? "sender.diagnostics.granted" : missingKey);
}

KGConfigurationCheck localLinkCheck(const KGConfigurationDiagnosticSnapshot& s) {
    const char* title = "sender.diagnostics.local_link";
    if (!s.localInterfaceName || s.localInterfaceName->empty())
        return row("local_link", State::attention, title, "sender.diagnostics.local_link_missing");
    std::map<std::string, std::string> values{{"interface", *s.localInterfaceName}};
    if (!s.transportIsThunderbolt)
        return row("local_link", State::passed, title, "sender.diagnostics.network_link_selected", values);
    const bool bridge = InterfaceNaming::isCableBridge(*s.localInterfaceName);
    return row("local_link", bridge ? State::passed : State::attention, title,
               bridge ? "sender.diagnostics.thunderbolt_link_ready"
                      : "sender.diagnostics.thunderbolt_link_unexpected",
               values);
}

KGConfigurationCheck receiverCheck(const KGConfigurationDiagnosticSnapshot& s) {
    if (s.requiresHEVC) {
        const char* title = "sender.diagnostics.hevc";
        if (!s.receiverSupportsHEVC)
            return row("receiver_profile", State::pending, title, "sender.diagnostics.hevc_pending");
        return *s.receiverSupportsHEVC
                   ? row("receiver_profile", State::passed, title, "sender.diagnostics.hevc_ready")
                   : row("receiver_profile", State::attention, title, "sender.diagnostics.hevc_missing");
    }
    const char* title = "sender.diagnostics.receiver_profile";
    return s.receiverProfileAvailable
               ? row("receiver_profile", State::passed, title, "sender.diagnostics.receiver_profile_ready")
               : row("receiver_profile", State::pending, title,
                     "sender.diagnostics.receiver_profile_pending");
}

KGConfigurationCheck cableCheck(const KGConfigurationDiagnosticSnapshot& s) {
    if (!s.cableRate)
        return row("cable", State::pending, "sender.diagnostics.cable", "sender.diagnostics.cable_pending");
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.2f", *s.cableRate);
    return row("cable", State::passed, "sender.diagnostics.cable", "sender.diagnostics.cable_ready",
               {{"rate", rate}});
}

KGConfigurationCheck remotePermissionCheck(const char* id, std::optional<bool> granted) {
    const std::string title = std::string("sender.diagnostics.") + id;
    if (!granted) return row(id, State::pending, title, "sender.diagnostics.receiver_permission_pending");
    return *granted ? row(id, State::passed, title, "sender.diagnostics.granted")
                    : row(id, State::attention, title, "sender.diagnostics.permission_missing");
}

} // namespace

std::vector<KGConfigurationCheck> checks(const KGConfigurationDiagnosticSnapshot& s) {
    std::vector<KGConfigurationCheck> out;
    out.push_back(grantCheck("screen_recording", s.hasScreenRecording,
                             "sender.diagnostics.screen_recording_missing", s.screenRecordingNotKnownYet));
    out.push_back(localLinkCheck(s));
    out.push_back(s.receiverAddress.empty()
                      ? row("receiver_address", State::attention, "sender.diagnostics.receiver_address",
                            "sender.diagnostics.receiver_address_missing")
                      : row("receiver_address", State::passed, "sender.diagnostics.receiver_address",
                            "sender.diagnostics.receiver_address_ready"));
    out.push_back(receiverCheck(s));
    out.push_back(cableCheck(s));
    if (s.requiresSenderInputMonitoring)
        out.push_back(grantCheck("sender_input_monitoring", s.senderInputMonitoringGranted,
                                 "sender.diagnostics.input_monitoring_missing"));
    if (s.requiresSenderAccessibility)
        out.push_back(grantCheck("sender_accessibility", s.senderAccessibilityGranted,
                                 "sender.diagnostics.accessibility_missing",
                                 s.senderAccessibilityNotKnownYet));
    if (s.requiresReceiverInputMonitoring)
        out.push_back(remotePermissionCheck("receiver_input_monitoring", s.receiverInputMonitoringGranted));
    if (s.requiresReceiverAccessibility)
        out.push_back(remotePermissionCheck("receiver_accessibility", s.receiverAccessibilityGranted));
    return out;
}

bool sendsToPermissions(const KGConfigurationCheck& check) {
    return check.state == State::attention &&
           (check.id == "screen_recording" || check.id == "sender_input_monitoring" ||
            check.id == "sender_accessibility");
}

} // namespace lumivane::KGConfigurationDiagnostics
