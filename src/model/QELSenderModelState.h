#pragma once
// The sender model's state, one small value per concern. The model owns them and changes them only
// through its operations; views and tests read them through its const accessors.
#include "link/QELPairedReceiver.h"
#include "link/QELSecurityState.h"
#include "model/QELPhase.h"
#include "model/QELSharingState.h"
#include "model/QELStoredChoices.h"
#include "platform/DisplaySystem.h"
#include "support/KGDisplayCapturePreset.h"
#include "support/KGDisplaySenderLanguage.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivane {

using QELTimePoint = std::chrono::system_clock::time_point;

// Where connecting and resuming stand between refreshes.
struct QELConnectionFlow {
    // When the model was made (uptime seconds): shortcuts give discovery a grace period from it.
    double createdAt = 0;
    std::optional<QELReason> heldFailure;
    // Why the held capture failure happened, held with it.
    QELFailureCause heldCause = QELFailureCause::none;
    // A failure a new attempt replaces, shown a little longer so the phase does not flash.
    std::optional<std::string> staleFailure;
    QELTimePoint staleFailureUntil = QELTimePoint::min();
    bool pausedUntilReplug = false;
    bool disconnectedThisRun = false;
    // Starts asked for so far: a follow-up sees whether another start came first.
    int startsAsked = 0;
    bool didStartOnLaunch = false;
    bool applyingConnectURL = false;
    bool inputRoleApplied = false;
    std::optional<double> ownDesktopLeftListing;
    bool wasRetrying = false;
    // Something goes on once the screen is readable again, as the last refresh saw it.
    bool goesOnOnceReadable = false;
    // Since when the cable looks USB-only (uptime seconds).
    std::optional<double> usbOnlySince;
    // Whether the session connects over the network, as last published (or as a preview shows it):
    // views that name the transport (the search's steps, a missing interface's hint) redraw when it
    // alone changes.
    bool overNetwork = false;
    // For the log and the tests: one attempt per engine dial, the last transition line, refreshes.
    int attempt = 0;
    bool engineWasDialing = false;
    std::string lastTransition;
    int refreshCount = 0;
};

// The picture a connect URL asked for, until the next start; the receiver's panel last seen.
struct QELPictureState {
    std::optional<KGDisplayCapturePreset> urlPicture;
    std::optional<int> lastPanelWidth;
};

// Sleep and wake, as the power events told.
struct QELWakeState {
    bool asleep = false;
    QELTimePoint awokeAt = QELTimePoint::min();
};

// The cable's watchers: replug, a moved cable, and pairing on a computer without a display.
struct QELCableWatch {
    bool preferredWasPresent = false;
    std::string preferredBridgeIP;
    std::optional<QELTimePoint> bridgeLostAt;
    struct MovedCable {
        std::string id;
        double since = 0;
    };
    std::optional<MovedCable> movedCable;
    std::optional<std::string> movedCableBlocker;
    int iMacsOnCableBefore = 0;
    std::optional<double> noPhysicalDisplaySince;
    std::set<std::string> headlessPairingStarted;
    double headlessArmedUntil = 0;
};

// The pairing follow-up and the paired receivers the settings list.
struct QELPairingFollowUp {
    QELSecurityState lastSecurity;
    int expiredInARow = 0;
    bool pairedLoaded = false;
    std::vector<QELPairedReceiver> paired;
    std::optional<std::string> forgetFailure;
    std::optional<QELCodeNote> codeNote;
    std::optional<QELTimePoint> lockEnd;
};

// Open at login, as the desktop reports it.
struct QELLoginItemState {
    bool enabled = false;
    bool needsApproval = false;
    // This copy cannot be registered (it is not installed).
    bool unavailable = false;

    // What the open-at-login row shows, wherever it stands: its switch can change when on or when
    // this copy can be registered; else a hint says to install it first.
    bool switchable() const { return enabled || !unavailable; }
    bool showsInstallHint() const { return !enabled && unavailable; }
    bool operator==(const QELLoginItemState&) const = default;
};

// What the only-receiver readiness reads of this computer.
struct QELReadiness {
    QELSharingState sharing;
    bool hasBuiltInScreen = false;
    bool screenRecordingAllowed = true;
    std::optional<double> screenRecordingCheckedAt;
};

// Published flags the windows show.
struct QELNotices {
    bool firstConnection = false;
    bool reconnectNotice = false;
    bool viewedWithScreenSharing = false;
    bool menuBarIconHidden = false;
    // The engine's language, so that a change from elsewhere retitles the windows.
    std::optional<KGDisplaySenderLanguage> language;
};

// A permission the keyboard-and-mouse role needs.
enum class QELInputPermission { inputMonitoring, accessibility };

// What only a still model shows, in place of the engine's.
struct QELPreviewValues {
    QELSecurityState security;
    QELSound sound = QELSound::onlyIMac;
    std::optional<VirtualDisplayReach> displayReach;
    std::optional<std::string> settingsSetAsideAs;
    bool receiverInputRefused = false;
};

} // namespace lumivane
