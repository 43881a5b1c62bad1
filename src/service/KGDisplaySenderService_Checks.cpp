// The setup check of one session, the privacy panes and the relaunch after a permission change.
#include "service/KGDisplaySenderService.h"

#include "platform/SystemSettings.h"
#include "platform/UnifiedLog.h"
#include "service/KGConnectionDiagnostics.h"
#include "service/KGRelaunch.h"

#include <QString>

#include <unistd.h>

namespace lumivane {

KGConfigurationDiagnosticSnapshot
KGDisplaySenderService::configurationSnapshot(const KGDisplaySenderSession& session) const {
    const KGPrivacyGrants grants = neighbours_->privacyGrants();
    const KGInputControlRole role = session.inputControlRole();
    KGConfigurationDiagnosticSnapshot s;
    s.hasScreenRecording = grants.screenRecording;
    s.screenRecordingNotKnownYet = grants.screenRecordingNotKnownYet;
    s.transportIsThunderbolt = session.transportKind() == KGTransportKind::thunderboltBridge;
    s.localInterfaceName = KGConnectionDiagnostics::interfaceName(
        session.localInterfaceIP(), KGConnectionDiagnostics::currentIPv4Interfaces());
    s.receiverAddress = QString::fromStdString(session.receiverIP()).trimmed().toStdString();
    s.receiverProfileAvailable = session.receiverSupportsHEVCDecodeHint().has_value();
    s.receiverSupportsHEVC = session.receiverSupportsHEVCDecodeHint();
    switch (session.codecPreference()) {
    case KGDisplayCodecPreference::hevc:
        s.requiresHEVC = true;
        break;
    case KGDisplayCodecPreference::h264:
        s.requiresHEVC = false;
        break;
    case KGDisplayCodecPreference::automatic:
        // From crisp2160p60 upwards the automatic codec is HEVC.
        s.requiresHEVC = session.capturePreset() >= KGDisplayCapturePreset::crisp2160p60;
        break;
    }
    s.cableRate = session.cableTestResult();
    s.requiresSenderInputMonitoring = role == KGInputControlRole::senderMaster;
    s.senderInputMonitoringGranted = grants.inputMonitoring;
    s.requiresSenderAccessibility = role == KGInputControlRole::receiverMaster;
    s.senderAccessibilityGranted = grants.accessibility;
    s.senderAccessibilityNotKnownYet = grants.accessibilityNotKnownYet;
    s.requiresReceiverInputMonitoring = role == KGInputControlRole::receiverMaster;
    s.receiverInputMonitoringGranted = session.receiverInputMonitoringTrustedHint();
    s.requiresReceiverAccessibility = role == KGInputControlRole::senderMaster;
    s.receiverAccessibilityGranted = session.receiverAccessibilityTrustedHint();
    return s;
}

std::vector<KGConfigurationCheck>
KGDisplaySenderService::configurationChecks(const KGDisplaySenderSession& session) const {
    return KGConfigurationDiagnostics::checks(configurationSnapshot(session));
}

void KGDisplaySenderService::openScreenRecordingSettings() {
    SystemSettings::shared()->openURL(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
}

void KGDisplaySenderService::openInputMonitoringSettings() {
    SystemSettings::shared()->openURL(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent");
}

void KGDisplaySenderService::openAccessibilitySettings() {
    SystemSettings::shared()->openURL(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
}

void KGDisplaySenderService::openPermissionsFor(const std::string& checkID) {
    if (checkID == "screen_recording")
        openScreenRecordingSettings();
    else if (checkID == "sender_input_monitoring")
        openInputMonitoringSettings();
    else if (checkID == "sender_accessibility")
        openAccessibilitySettings();
}

void KGDisplaySenderService::restartAfterPermissionChange() {
    if (userQuitPending_ || terminating_) return;
    // The program is checked before quitting: a relaunch that cannot start must not leave the
    // person with no instance at all.
    std::string error;
    if (!KGRelaunch::schedule(::getpid(), neighbours_->programPath(), &error)) {
        logPlain("[permissions] unable to schedule relaunch: " + logSafeField(error, 1024));
        return;
    }
    // The quit path: every receiver is told and every session torn down before the program ends;
    // the relaunch waits for that end.
    quitAfterUserRequest();
}

} // namespace lumivane
