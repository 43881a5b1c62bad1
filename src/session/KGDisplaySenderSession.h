#pragma once
#include "link/KGMonitorPacketType.h"
#include "link/KGMonitorReceiveBuffer.h"
#include "link/KGMonitorRecords.h"
#include "link/QELSecureLink.h"
#include "link/QELSecurityState.h"
#include "platform/MainThread.h"
#include "platform/NetConnection.h"
#include "session/KGInputBinding.h"
#include "session/KGSessionCaptureHooks.h"
#include "session/KGSessionLiveMetrics.h"
#include "session/KGTransportKind.h"
#include "support/KGDisplayCapturePreset.h"
#include "support/KGDisplaySenderLanguage.h"
#include "support/KGDisplaySenderStatusState.h"
#include "support/KGStreamSettings.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace lumivane {

class Clock;
class PowerEvents;
class QELHeartbeat;
class QELPairingStore;
class SerialQueue;
class KGSessionServices;

// One connection from this computer to one receiver, with everything that hangs off it, and the
// texts the console shows for it. A session outlives its connections: connect() makes a fresh
// TCP connection and secure link, and the one full stop drops them again while keeping the
// chosen receiver and every setting, so the same object dials again later.
//
// All state lives on the main thread. Network, power and timer callbacks hold the session
// weakly and hop to the main thread before they touch it. Every write of a published property
// emits objectWillChange() before the value changes (and changed() after), then runs the
// property's observer if it has one.
class KGDisplaySenderSession final : public QObject {
    Q_OBJECT
public:
    static constexpr uint16_t kReceiverPort = 54321;
    static constexpr size_t kMaxReceiveLength = 0x40000;
    static constexpr const char* kReceiverIPKey = "qv.kgdisplaysender.receiverIP";

    static constexpr const char* kReasonUserStop = "sender_user_stop";
    static constexpr const char* kReasonInternalStop = "sender_internal_stop";
    static constexpr const char* kReasonOwnDesktop = "receiver_imac_desktop";

    // What a session takes from the rest of the process; each absent member means the
    // process-wide one (system clock, KGSessionServices::shared(), QELPairingStore::shared(),
    // PowerEvents::shared()).
    struct Environment {
        Clock* clock = nullptr;
        std::shared_ptr<KGSessionServices> services;
        std::shared_ptr<QELPairingStore> pairingStore;
        std::shared_ptr<PowerEvents> powerEvents;
        // The receiver's port: 54321 but for tools that run a receiver elsewhere.
        uint16_t receiverPort = kReceiverPort;
    };

    // The process-wide environment used by sessions made without one (tools and tests set it).
    static void setDefaultEnvironment(Environment environment);

    KGDisplaySenderSession(KGDisplaySenderLanguage language, bool largeCursor, bool preventDisplaySleep,
                           bool autoRestartOnWake, bool audioEnabled, bool verboseDisplayLogging);
    KGDisplaySenderSession(KGDisplaySenderLanguage language, bool largeCursor, bool preventDisplaySleep,
                           bool autoRestartOnWake, bool audioEnabled, bool verboseDisplayLogging,
                           Environment environment);
    ~KGDisplaySenderSession() override;

    // The display, capture, pointer and input work of the session (a do-nothing one by default).
    void setCaptureHooks(std::shared_ptr<KGSessionCaptureHooks> hooks);
    KGSessionCaptureHooks& captureHooks() const { return *captureHooks_; }

    // --- identity and settings ----------------------------------------------------------------
    const std::string& id() const { return id_; }

    KGTransportKind transportKind() const { return transportKind_; }
    void setTransportKind(KGTransportKind value);
    // The three texts below are stored with the session: one longer than kMaxStoredOutsideText
    // (no address or receiver identity is) is refused and the value stays as it was.
    const std::string& localInterfaceIP() const { return localInterfaceIP_; }
    void setLocalInterfaceIP(std::string value);
    const std::string& selectedReceiverID() const { return selectedReceiverID_; }
    void setSelectedReceiverID(std::string value);
    const std::string& receiverIP() const { return receiverIP_; }
    void setReceiverIP(std::string value);

    bool audioEnabled() const { return audioEnabled_.load(); } // any thread
    void setAudioEnabled(bool value);
    double brightness() const { return brightness_; }
    void setBrightness(double value);
    double volume() const { return volume_; }
    void setVolume(double value);
    bool nightShiftEnabled() const { return nightShiftEnabled_; }
    void setNightShiftEnabled(bool value);
    bool trueToneEnabled() const { return trueToneEnabled_; }
    void setTrueToneEnabled(bool value);
    bool receiverSupportsNightShift() const { return receiverSupportsNightShift_; }
    void setReceiverSupportsNightShift(bool value);
    bool receiverSupportsTrueTone() const { return receiverSupportsTrueTone_; }
    void setReceiverSupportsTrueTone(bool value);
    // The sound-relay add-on; read from the sound queues too.
    bool audioAddonAvailable() const { return audioAddonAvailable_.load(); }
    void setAudioAddonAvailable(bool value) { audioAddonAvailable_.store(value); }

    std::optional<bool> receiverSupportsHEVCDecodeHint() const { return receiverSupportsHEVCDecodeHint_; }
    void setReceiverSupportsHEVCDecodeHint(std::optional<bool> value) {
        receiverSupportsHEVCDecodeHint_ = value;
    }
    std::optional<bool> receiverInputMonitoringTrustedHint() const {
        return receiverInputMonitoringTrustedHint_;
    }
    void setReceiverInputMonitoringTrustedHint(std::optional<bool> value) {
        receiverInputMonitoringTrustedHint_ = value;
    }
    std::optional<bool> receiverAccessibilityTrustedHint() const { return receiverAccessibilityTrustedHint_; }
    void setReceiverAccessibilityTrustedHint(std::optional<bool> value) {
        receiverAccessibilityTrustedHint_ = value;
    }

    KGDisplaySenderLanguage language() const { return language_; }
    void setLanguage(KGDisplaySenderLanguage value);
    bool largeCursor() const { return largeCursor_; }
    void setLargeCursor(bool value);
    bool preventDisplaySleep() const { return preventDisplaySleep_; }
    void setPreventDisplaySleep(bool value);
    bool autoRestartOnWake() const { return autoRestartOnWake_; }
    void setAutoRestartOnWake(bool value);
    bool verboseDisplayLogging() const { return verboseDisplayLogging_; }
    void setVerboseDisplayLogging(bool value);
    bool matchRenderToStream() const { return matchRenderToStream_; }
    void setMatchRenderToStream(bool value);
    KGDisplayCapturePreset capturePreset() const { return capturePreset_; }
    void setCapturePreset(KGDisplayCapturePreset value);
    KGDisplayCodecPreference codecPreference() const { return codecPreference_; }
    void setCodecPreference(KGDisplayCodecPreference value);
    KGDisplayCaptureSource captureSource() const { return captureSource_; }
    void setCaptureSource(KGDisplayCaptureSource value);

    bool inputRelayActive() const { return inputRelayActive_; }
    void setInputRelayActive(bool value) { inputRelayActive_ = value; }
    KGInputControlRole inputControlRole() const { return inputControlRole_; }
    void setInputControlRole(KGInputControlRole value);
    KGInputGestureMode inputGestureMode() const { return inputGestureMode_; }
    void setInputGestureMode(KGInputGestureMode value);
    const std::vector<KGInputBinding>& inputBindings() const { return inputBindings_; }
    void setInputBindings(std::vector<KGInputBinding> value);

    // Installed by the service: the receiver asks to move the input target (-1 or +1), or to end
    // input control.
    std::function<void(int)> onRemoteSwitchRequest;
    std::function<void()> onRemoteDeactivateInputRequest;

    // --- cable test ---------------------------------------------------------------------------
    bool isCableTesting() const { return isCableTesting_; }
    void setCableTesting(bool value);
    std::optional<double> cableTestResult() const { return cableTestResult_; }
    void setCableTestResult(std::optional<double> value);
    bool isCableTestConnection() const { return isCableTestConnection_; }
    void setCableTestConnection(bool value) { isCableTestConnection_ = value; }

    // --- status and texts ---------------------------------------------------------------------
    const KGDisplaySenderStatusState& statusState() const { return statusState_; }
    const std::string& statusText() const { return statusText_; }
    void setStatus(const KGDisplaySenderStatusState& state);
    // The status a capture's end sets, with the error it ended with (the app says why from it).
    void setCaptureFailure(const KGDisplaySenderStatusState& state, std::string error);
    // That error, while the status it set shows.
    std::optional<std::string> captureFailure() const;
    // The receiver the last start was asked for (connect() by any road, also one that finds nothing
    // to dial or a dial already on its way, or the sender model's start that leads to one), until its
    // picture shows or a stop resets the status: a start whose capture GNOME's compositor left
    // unanswered goes on once the compositor answers. Only a dial's capture can fail so.
    void noteStart() { startedFor_ = selectedReceiverID_; }
    const std::optional<std::string>& startedFor() const { return startedFor_; }
    const std::string& streamResolutionText() const { return streamResolutionText_; }
    void setStreamResolutionText(std::string value);
    // The stream summary of the current source and preset with a codec name.
    void setStreamSummary(const std::string& codec);
    const std::string& receiverPanelText() const { return receiverPanelText_; }
    const std::string& virtualDisplayText() const { return virtualDisplayText_; }
    void setVirtualDisplayText(std::string value);
    const std::string& captureDisplayText() const { return captureDisplayText_; }
    void setCaptureDisplayText(std::string value);
    const std::string& displayStateText() const { return displayStateText_; }
    void setDisplayStateText(std::string value);
    // The discovered receiver's short host name, else the trimmed address.
    std::string receiverDisplayName() const;
    std::string receiverSubtitle() const;
    std::optional<std::string> shortHostName() const;
    void refreshLocalizedText();
    void qelSendLanguageUpdate();

    KGSessionLiveMetrics& liveMetrics() const { return *liveMetrics_; }

    // --- connection ---------------------------------------------------------------------------
    bool isConnected() const { return isConnected_; }
    bool isStreaming() const { return isStreaming_; }
    // Set by capture once frames flow; cleared by the full stop.
    void setStreaming(bool value);

    void connect();
    void qelAbandonSpeculativeDial();
    bool qelDialsBridgeIPv6() const;
    bool qelHasDialAddresses() const;
    bool qelSpeculativeDial() const { return qelSpeculativeDial_; }
    void setQelSpeculativeDial(bool value) { qelSpeculativeDial_ = value; }

    const std::shared_ptr<NetConnection>& connection() const { return connection_; }
    const std::shared_ptr<QELSecureLink>& qelLink() const { return qelLink_; }
    const std::shared_ptr<QELHeartbeat>& heartbeat() const { return heartbeat_; }
    const std::optional<std::string>& connectInterfaceName() const { return connectInterfaceName_; }
    const std::optional<std::string>& lastConnectionStateDetail() const { return lastConnectionStateDetail_; }
    // "dialed 10.0.0.2:54321 from 10.0.0.1 (en0) [networkLink]"
    std::string dialDescription() const;

    // --- security and pairing -----------------------------------------------------------------
    const QELSecurityState& qelSecurity() const { return qelSecurity_; }
    void setQelSecurity(QELSecurityState value);
    bool qelAllowUnencrypted() const { return qelAllowUnencrypted_; }
    void setQelAllowUnencrypted(bool value) { qelAllowUnencrypted_ = value; }
    bool qelIdentityChanged() const { return qelIdentityChanged_; }
    bool hasPendingPairingCode() const { return qelPendingCode_.has_value(); }
    const std::optional<std::string>& qelReceiverRenderer() const { return qelReceiverRenderer_; }
    void setQelReceiverRenderer(std::optional<std::string> value) { qelReceiverRenderer_ = std::move(value); }
    std::string qelReceiverHint() const;

    void qelSubmitPairingCode(const std::string& code);
    void qelCodeExpired();
    void qelConnectUnencrypted();
    void qelCancelPairing();

    // The secure link's outcome of one handshake call; ignored unless `link` is the current link.
    void qelHandle(const QELSecureLink::Step& step, const std::shared_ptr<QELSecureLink>& link);
    void qelSessionReady();
    void startHeartbeat();
    void qelHelloTimedOut();
    void qelLegacyReceiverDetected();
    static bool qelIsOwnDesktopTeardown(std::span<const uint8_t> payload);

    // --- outbound control messages ------------------------------------------------------------
    void sendHello();
    void sendInputControlModeUpdate();
    void sendBrightnessUpdate();
    void sendVolumeUpdate();
    void sendDisplayTweaks();
    void sendInputEvent(const KGMonitorInputEvent& event);
    void sendClipboardText(const std::string& text);
    void applyReportedDisplayTweaks(const KGMonitorDisplayTweaks& tweaks);

    // --- receiver state -----------------------------------------------------------------------
    const std::optional<KGMonitorDisplayProfile>& activeProfile() const { return activeProfile_; }
    void setActiveProfile(std::optional<KGMonitorDisplayProfile> profile) {
        activeProfile_ = std::move(profile);
    }
    std::optional<uint32_t> activeCodecType() const { return activeCodecType_; }
    void setActiveCodecType(std::optional<uint32_t> value) { activeCodecType_ = value; }
    const std::optional<std::string>& activeCodecName() const { return activeCodecName_; }
    void setActiveCodecName(std::optional<std::string> value) { activeCodecName_ = std::move(value); }
    uint64_t receivedInputEventCount() const { return receivedInputEventCount_; }

    // --- stop and teardown --------------------------------------------------------------------
    // The person's stop.
    void stop(bool persistArrangement, std::function<void()> completion = nullptr);
    // The one full stop every ending goes through. With no reset status the status the caller set
    // just before stays.
    void stop(std::optional<KGDisplaySenderStatusState> resetStatusTo, bool persistArrangement,
              const std::string& teardownReason, std::function<void()> teardownCompletion = nullptr);
    void qelEndOwnDesktop();
    // Panel and mode sizes within 1…16384 and a finite positive refresh rate.
    static bool qelProfileIsUsable(const KGMonitorDisplayProfile& profile);
    bool qelReceiverUsesOwnDesktop() const { return qelReceiverUsesOwnDesktop_; }
    std::optional<double> qelOwnDesktopSince() const { return qelOwnDesktopSince_; }
    // Sends the teardown as the connection's last packet, then ends the connection.
    void sendTeardownAndClose(const std::string& reason, const std::shared_ptr<QELSecureLink>& link,
                              std::function<void()> completion);

    // --- capture state shared with the display and capture work -------------------------------
    // The plain fields of the capture, sleep and pointer concerns; the full stop resets the live
    // ones. Epoch and generation counters drop stale asynchronous work.
    struct CaptureState {
        int64_t sentSnapshot = 0;
        bool sessionAckSent = false;
        bool qelSoftwareDecodeLogged = false;
        bool captureBlockedByScreenRecordingPermission = false;
        std::set<uint32_t> baselineDisplayIDs;
        bool headlessMirrorUsesVirtualDisplay = false;
        bool qelExtendedUsesDirect = false;
        bool qelDirectFailed = false;
        uint64_t qelCaptureEpoch = 0;
        int64_t qelAuxAudioRetries = 0;
        uint32_t qelAuxAudioDisplayID = 0;
        bool qelCapturingAudio = false;
        std::optional<double> qelCaptureStartedAt;
        std::optional<double> qelScreensAsleepAt;
        bool qelDisplaysAsleep = false;
        std::optional<double> qelSleepStartedAt;
        std::optional<double> qelWokeAt;
        bool qelDirectRetriedAfterWake = false;
        int64_t qelFirstFrameWaitsAsleep = 0;
        std::optional<double> qelDirectStalledAt;
        bool isRestartingCaptureAfterWake = false;
        uint64_t captureRestartGeneration = 0;
        uint32_t cursorDisplayID = 0;
        std::optional<KGMonitorCursor> lastCursorPacket;
    };
    CaptureState& capture() { return capture_; }
    const CaptureState& capture() const { return capture_; }

    // --- timers ---------------------------------------------------------------------------------
    // The 1 s frame-rate sampling; called by every capture start.
    void startFPSTimer();
    void stopFPSTimer();
    void startVerboseLoggingTimer();
    void logStreamSnapshot();
    bool hasVerboseLoggingTimer() const;

    Clock& clock() const { return *clock_; }
    // System uptime in seconds.
    double uptime() const;
    KGSessionServices& services() const { return *services_; }
    const std::shared_ptr<QELPairingStore>& pairingStore() const { return pairingStore_; }

Q_SIGNALS:
    // Before every change of a published property.
    void objectWillChange();
    // After it.
    void changed();
    // After the person's stop, from wherever a person asked for it (the app's menus, the console,
    // a link, the quit).
    void stoppedByPerson();

private:
    template <class T> void publish(T& field, T value) {
        Q_EMIT objectWillChange();
        field = std::move(value);
        Q_EMIT changed();
    }
    std::string text(const char* key) const;
    // Shows the status with whatever capture failure is recorded.
    void showStatus(const KGDisplaySenderStatusState& state);

    // Connection (KGDisplaySenderSession_Connection.cpp).
    void startConnectWatchdog();
    void connectTimedOut();
    void connectionStateChanged(const std::shared_ptr<NetConnection>& connection,
                                const NetConnection::State& state);
    void connectionViabilityChanged(bool viable);
    void routeLossExpired();

    // Receive loop (KGDisplaySenderSession_Receive.cpp).
    void receiveLoop(const std::shared_ptr<NetConnection>& connection);
    void received(const std::shared_ptr<NetConnection>& connection, std::optional<std::vector<uint8_t>> data,
                  bool isComplete, std::optional<NetError> error);
    void drainPackets();
    // Views the drained packet's storage and keeps it while it is dispatched.
    struct Inbound {
        KGMonitorPacketType type;
        std::span<const uint8_t> payload;
        // What the payload lies in: a handler that has decoded a large record lets it go (release())
        // before it makes further copies of what it took.
        std::shared_ptr<const uint8_t[]> storage;
        void release() {
            payload = {};
            storage.reset();
        }
    };
    std::optional<Inbound> qelInbound(KGMonitorPacketType type, std::span<uint8_t> payload);
    // False once the draining must end (a teardown).
    bool dispatch(Inbound& packet);
    void receivedInputEvent(std::span<const uint8_t> payload);
    void receivedClipboard(Inbound& packet);
    void handleDisplayProfile(Inbound& packet);
    void internalStop();
    void securityViolation(const std::string& error);

    // Security (KGDisplaySenderSession_Security.cpp).
    void qelBeginSession();
    void armHelloTimeout();
    void clearPendingCode();

    // Teardown (KGDisplaySenderSession_Teardown.cpp).
    void qelReceiveTeardown(std::span<const uint8_t> payload);

    // Observers and power (KGDisplaySenderSession_Observers.cpp).
    void registerWakeObservers();
    void powerEvent(int event);
    void refreshStreamSummary();
    void sendControl(std::vector<uint8_t> packet);

    // The environment first: the timers below are made on its clock.
    Clock* clock_;
    std::shared_ptr<KGSessionServices> services_;
    std::shared_ptr<QELPairingStore> pairingStore_;
    std::shared_ptr<PowerEvents> powerEvents_;
    uint16_t receiverPort_;
    std::shared_ptr<KGSessionCaptureHooks> captureHooks_;

    // Identity and settings.
    std::string id_;
    bool isConnected_ = false;
    bool isStreaming_ = false;
    std::string statusText_;
    KGTransportKind transportKind_ = KGTransportKind::thunderboltBridge;
    std::string localInterfaceIP_;
    std::string selectedReceiverID_;
    bool isCableTesting_ = false;
    std::optional<double> cableTestResult_;
    bool isCableTestConnection_ = false;
    std::string receiverIP_;
    std::atomic<bool> audioEnabled_{false};
    double brightness_ = 1.0;
    double volume_ = 0.5;
    bool nightShiftEnabled_ = false;
    bool trueToneEnabled_ = false;
    bool adoptingReportedTweaks_ = false;
    bool receiverSupportsNightShift_ = false;
    bool receiverSupportsTrueTone_ = false;
    std::atomic<bool> audioAddonAvailable_{true};
    std::optional<bool> receiverSupportsHEVCDecodeHint_;
    std::optional<bool> receiverInputMonitoringTrustedHint_;
    std::optional<bool> receiverAccessibilityTrustedHint_;
    std::unique_ptr<KGSessionLiveMetrics> liveMetrics_;
    std::string receiverPanelText_;
    std::string virtualDisplayText_;
    std::string captureDisplayText_;
    std::string displayStateText_;
    KGDisplaySenderLanguage language_;
    bool largeCursor_ = false;
    bool preventDisplaySleep_ = false;
    bool autoRestartOnWake_ = false;
    bool verboseDisplayLogging_ = false;
    bool matchRenderToStream_ = false;
    KGDisplayCapturePreset capturePreset_ = KGDisplayCapturePreset::standard1440p;
    KGDisplayCodecPreference codecPreference_ = KGDisplayCodecPreference::automatic;
    KGDisplayCaptureSource captureSource_ = KGDisplayCaptureSource::desktopMirror;
    std::string streamResolutionText_;
    bool inputRelayActive_ = false;
    KGInputControlRole inputControlRole_ = KGInputControlRole::off;
    KGInputGestureMode inputGestureMode_ = KGInputGestureMode::native;
    std::vector<KGInputBinding> inputBindings_;

    // Connection and security.
    std::shared_ptr<NetConnection> connection_;
    std::shared_ptr<QELSecureLink> qelLink_;
    QELSecurityState qelSecurity_;
    std::optional<std::string> qelReceiverRenderer_;
    std::optional<std::string> qelPendingCode_; // wiped when cleared
    bool qelAllowUnencrypted_ = false;
    // The receiver the unencrypted allowance was given for; another receiver clears it.
    std::string qelAllowUnencryptedFor_;
    bool qelIdentityChanged_ = false;
    // Re-pairing after "does not know this computer any more" happens once per connect.
    bool qelRepairedThisConnect_ = false;
    bool qelRepairRedial_ = false; // the next connect() is that one re-pairing dial
    MainTimer qelHelloTimeout_;
    bool qelSpeculativeDial_ = false;
    bool qelReceiverUsesOwnDesktop_ = false;
    std::optional<double> qelOwnDesktopSince_;
    std::shared_ptr<SerialQueue> connectionQueue_;
    KGMonitorReceiveBuffer recvBuffer_;
    std::optional<KGMonitorDisplayProfile> activeProfile_;
    std::optional<uint32_t> activeCodecType_;
    std::optional<std::string> activeCodecName_;
    std::shared_ptr<QELHeartbeat> heartbeat_;
    MainTimer connectTimeoutWorkItem_;
    MainTimer routeLossWorkItem_;
    std::optional<std::string> connectInterfaceName_;
    std::optional<std::string> lastConnectionStateDetail_;
    KGDisplaySenderStatusState statusState_;
    std::optional<std::pair<KGDisplaySenderStatusState, std::string>> captureFailure_;
    std::optional<std::string> startedFor_;
    uint64_t receivedInputEventCount_ = 0;

    CaptureState capture_;
    MainTimer fpsTimer_;
    MainTimer verboseLoggingTimer_;

    std::vector<int> wakeObservers_;
};

} // namespace lumivane
