#pragma once
#include "link/QELPairedReceiver.h"
#include "link/QELSecurityState.h"
#include "model/QELDesktopPlaces.h"
#include "model/QELEngineState.h"
#include "model/QELIntentFailure.h"
#include "model/QELOnlyIMacRules.h"
#include "model/QELPhase.h"
#include "model/QELRendering.h"
#include "model/QELSenderModelState.h"
#include "model/QELSharingState.h"
#include "model/QELStoredChoices.h"
#include "model/QELStrings.h"
#include "platform/DisplaySystem.h"
#include "platform/MainThread.h"
#include "service/KGAddonRecord.h"
#include "service/KGConfigurationDiagnostics.h"
#include "service/KGConnectionDiagnostics.h"
#include "service/KGDisplaySenderService.h"
#include "support/KGDisplayCapturePreset.h"
#include "support/KGDisplaySenderLanguage.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivane {

class Clock;
class Permissions;
class QELPairingStore;
class QELLocalAudioMute;
class QELScreenSharingWatch;
class SerialQueue;
class PowerEvents;
class UserDefaults;

// The app layer's one model over the engine: it watches the service and its first session,
// coalesces every change into one refresh, derives the phase and keeps the person's choices.
// Main thread only; every task and callback holds it weakly. Emits changed() after any of its
// published values changed.
class QELSenderModel final : public QObject {
    Q_OBJECT
public:
    using TimePoint = std::chrono::system_clock::time_point;

    static constexpr const char* kLoginItemsSettingsURL =
        "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";
    static constexpr const char* kDisplaysSettingsURL =
        "x-apple.systempreferences:com.apple.Displays-Settings.extension";
    static constexpr double kPermissionCacheSeconds = 5.0;
    static constexpr double kUSBOnlyLatchSeconds = 12.0;
    static constexpr double kUSBOnlyRecheckSlackSeconds = 0.1;
    static constexpr double kWakeFollowUpSeconds = 15.0;
    static constexpr double kHeadlessArmedSeconds = 60.0;
    static constexpr double kStaleFailureSeconds = 5.0;
    static constexpr double kOwnDesktopSettleSeconds = 5.0;
    static constexpr double kOwnDesktopRecheckSlackSeconds = 0.1;
    static constexpr double kReconnectNoticeSeconds = 6.0;
    static constexpr int kExpiredCodesBeforeGivingUp = 3;

    static constexpr const char* kAskedForScreenRecordingKey = "qel.askedForScreenRecording";
    static constexpr const char* kPicturesKey = "qel.pictures";
    static constexpr const char* kPictures45kKey = "qel.pictures.4.5k";
    static constexpr const char* kPictures1440p60Key = "qel.pictures.1440p60";
    static constexpr const char* kRenderingsKey = "qel.renderings";
    static constexpr const char* kRenderingKey = "qel.rendering";
    static constexpr const char* kNetworkLinkResetKey = "qel.networkLinkReset.1.1";

    // The few points where a test or the platform puts its own work in place of the model's. A hook
    // the environment leaves empty runs the model's own feature (or, for mainThreadWatch, nothing).
    struct Hooks {
        // Where this copy is installed, and its login item (tests stand in for the desktop's).
        std::function<bool()> launchAtLoginUnavailable;
        // Open at login: (enabled, needs approval); and turning it on.
        std::function<std::pair<bool, bool>()> readLaunchAtLogin;
        std::function<void(bool)> setLaunchAtLogin;
        // Whether this computer has a screen of its own (tests pick either answer).
        std::function<bool()> hasBuiltInScreen;
        // Reads this computer's sharing services; called off the main thread.
        std::function<QELSharingState()> readSharingState;
        // A "connect" URL from outside: true when the model takes it over.
        std::function<bool(const std::map<std::string, std::string>&)> handleConnectURL;
        // The shell's watch over the main thread while a connection shows activity.
        std::function<void(bool watch)> mainThreadWatch;
        // Refresh's pairing follow-up and replug watch (tests watch or quiet them).
        std::function<void(const QELSecurityState&)> followPairing;
        std::function<void()> watchForReplug;
        // Pictures per receiver.
        std::function<std::optional<KGDisplayCapturePreset>(const std::string& receiverKey)>
            rememberedPicture;
        std::function<std::optional<KGDisplayCapturePreset>()> defaultPicture;
        // Restarts a showing connection after running `change`; without one only runs `change`.
        std::function<void(const std::string& reason, std::function<void()> change)> reconnectIfShowing;
        // Switches an add-on capability ("input-dockstation", ...).
        std::function<void(const std::string& capability, bool on)> setAddon;
        std::function<void(const std::string& reason)> resumeIfDue;
    };

    // Each absent member means the process-wide one.
    struct Environment {
        Clock* clock = nullptr;
        std::shared_ptr<Permissions> permissions;
        std::shared_ptr<PowerEvents> powerEvents;
        std::function<std::vector<KGConnectionDiagnostics::LocalInterface>()> ipv4Interfaces;
        std::function<std::vector<std::string>()> cableBridgeIPv6Interfaces;
        // Where the model hands its own connect URLs: the automation's qelHandle(url, true).
        std::function<void(const QUrl&)> handOwnURL;
        std::shared_ptr<QELPairingStore> pairingStore;
        Hooks hooks;
    };

    // What a still model for the snapshots shows.
    struct Preview {
        QELPhase phase;
        bool firstConnection = false;
        QELInputRole inputRole = QELInputRole::off;
        QELSecurityState security;
        std::vector<QELPairedReceiver> paired;
        std::optional<QELCodeNote> codeNote;
        std::optional<TimePoint> lockEnd;
        std::optional<std::string> forgetFailure;
        bool builtInScreen = true;
        bool autoConnect = true;
        // The program goes on once the screen is readable (the silent compositor's page says so).
        bool goesOnOnceReadable = false;
        bool reconnectNotice = false;
        // Connect over: Network rather than the Thunderbolt cable.
        bool overNetwork = false;
        bool viewedWithScreenSharing = false;
        VirtualDisplayReach displayReach = VirtualDisplayReach::pointerEnters;
        // This computer does not take the receiver's keyboard and mouse (no accessibility here).
        bool receiverInputRefused = false;
        bool menuBarIconHidden = false;
        bool launchAtLogin = true;
        bool launchAtLoginNeedsApproval = false;
        bool launchAtLoginUnavailable = false;
        QELSharingState sharingState;
        // The receiver's panel width last seen, for the pictures offered.
        std::optional<int> lastPanelWidth;
        std::optional<std::string> settingsSetAsideAs;
    };

    QELSenderModel(KGDisplaySenderService* service, std::shared_ptr<UserDefaults> defaults,
                   Environment environment);
    // Over the process-wide clock, permissions and power signals.
    QELSenderModel(KGDisplaySenderService* service, std::shared_ptr<UserDefaults> defaults);
    // No service, no subscriptions, its own defaults store.
    QELSenderModel(const Preview& preview, Environment environment);
    explicit QELSenderModel(const Preview& preview);
    // A preview model shows another still state (tests and snapshots step a window through them).
    void showPreview(const Preview& preview);
    ~QELSenderModel() override;

    // --- phase and its inputs ---------------------------------------------------------------------
    const QELPhase& phase() const { return phase_; }
    QELEngineState engineState(KGDisplaySenderService& service, bool retrying);
    std::vector<QELReceiver> receivers(const KGDisplaySenderService& service) const;
    std::optional<QELReceiver> current(const KGDisplaySenderService& service) const;
    bool cableIsUSBOnly(const KGDisplaySenderService& service, const std::optional<QELReceiver>& target);
    bool hasScreenRecording(bool force);
    // Whether what gives this computer's permission is there but does not answer (GNOME's
    // compositor while it hangs), asked afresh.
    bool unanswered(Permissions::Kind kind) const;

    // --- observation and refresh ------------------------------------------------------------------
    void refresh();
    void refreshSoon();
    void observeSessions();
    void didWake();
    // The application became the active one: from the platform, a window's activation or the
    // status menu opening (a tray-only program may never be told otherwise).
    void applicationDidBecomeActive();
    void refreshLaunchAtLogin();
    // The desktop's list of programs that open at login.
    void openLoginItemsSettings();
    void openDisplaySettings();

    KGDisplaySenderService* service() const { return service_; }
    KGDisplaySenderSession* session() const;
    UserDefaults& defaults() const { return *defaults_; }
    QELStrings strings() const;
    std::string statusLine() const;

    // --- stored choices ---------------------------------------------------------------------------
    bool autoConnect() const { return choices_.autoConnect; }
    void setAutoConnect(bool value);
    QELDisplayMode displayMode() const { return choices_.displayMode; }
    void setDisplayMode(QELDisplayMode value);
    bool setupFinished() const { return choices_.setupFinished; }
    void setSetupFinished(bool value);
    bool soundOnlyOnIMac() const { return choices_.soundOnlyOnIMac; }
    void setSoundOnlyOnIMac(bool value);
    QELInputRole inputRole() const { return choices_.inputRole; }
    void setInputRole(QELInputRole value);
    void applyInputRole(bool force);

    // --- connecting and resuming ------------------------------------------------------------------
    void connect(const QELReceiver& receiver);
    void disconnect(bool byPerson);
    void requestScreenRecording();
    void startConnecting();
    void resumeIfDue(const std::string& reason);
    // The application's launch work: resumes once per run, with the reason "launch".
    void resumeAfterLaunch();
    // The screen is readable again: automatic connection resumes by its own rules; else a start
    // whose capture failed only because GNOME's compositor did not answer is made once more.
    void screenBecameReadable();
    // The session is connected or streaming.
    bool sessionShows() const;
    // Something would dial the receiver once the screen is readable again (GNOME's compositor
    // answers): a start still dialling or waiting in the automation for its receiver, the automatic
    // connection loop, a start whose capture the compositor left unanswered (carried on at the
    // answer), or automatic connection, which resumes then by its own rules. A person's stop ends
    // each of them.
    bool dialsOnceReadable() const;
    // What goes on by itself once the screen is readable again: what would dial, or the session that
    // still shows, whose picture comes back at the compositor's answer.
    bool goesOnAtTheAnswer() const;
    // That answer while the screen is not readable, as last refreshed: the silent compositor's page
    // and the Permissions window say the program goes on once it answers, the menus offer Cancel
    // (Disconnect for a session that shows) and the console Stop All.
    bool goesOnOnceReadable() const { return flow_.goesOnOnceReadable; }
    // The phases in which the status menu offers Disconnect or Cancel, and in which a Disconnect
    // asked from outside (the intent) acts.
    bool offersDisconnect() const;
    void followOwnDesktop(KGDisplaySenderSession& session, bool listedWithAddress);
    void reconnectIfShowing(const std::string& why, const std::function<void()>& change);
    void showReconnectNotice();
    bool handleConnectURL(const std::map<std::string, std::string>& params);
    // The URL startConnecting() hands on: lumivane://connect?receiver=auto&mode=…&retry=…[&preset=…].
    QUrl connectURL() const;

    // --- pictures and rendering per receiver -------------------------------------------------------
    // The receiver key of the current receiver, else of the session's selection; empty without one.
    std::string receiverKey() const;
    std::optional<KGDisplayCapturePreset> rememberedPicture(const std::string& key) const;
    std::optional<KGDisplayCapturePreset> defaultPicture() const;
    void remember(KGDisplayCapturePreset preset, const std::string& key);
    void setPicture(KGDisplayCapturePreset value);
    std::vector<KGDisplayCapturePreset> pictureChoices() const;
    // What the current receiver reported of its panel; else, when `orLastSeen`, the last width seen.
    QELPictureRules::Panel receiverPanel(bool orLastSeen) const;
    QELRendering rendering() const { return rendering(receiverKey()); }
    QELRendering rendering(const std::string& key) const;
    void setRendering(QELRendering value);
    void rememberShowingPicture();
    void migratePicturesOnce();
    static bool dropUpstreamDisplayProfile(const std::string& key, UserDefaults& defaults);
    void forgetUpstreamDisplayProfile(const std::string& key);
    std::optional<std::string> knownReceiverName() const;
    std::vector<QELReceiver> iMacsInSight() const;

    // --- shortcut entry points -------------------------------------------------------------------
    // What desktop shortcuts and scripts ask of the model. A refusal comes back as one sentence
    // and changes nothing; the waits poll the published phase, so the main loop keeps running.
    static constexpr double kShortcutPollSeconds = 0.1;
    static constexpr double kLaunchGraceSeconds = 6.0;
    static constexpr double kShortcutStartWaitSeconds = 2.0;
    static constexpr double kShortcutConnectWaitSeconds = 10.0;
    // Absent when the shortcut was carried out.
    using ShortcutOutcome = std::optional<QELIntentFailure>;
    // Gives discovery until kLaunchGraceSeconds after the model's creation to list a receiver.
    QCoro::Task<> waitForIMacsAfterLaunch();
    QCoro::Task<ShortcutOutcome> connectForShortcut(std::optional<std::string> asked);
    void disconnectForShortcut();
    QCoro::Task<ShortcutOutcome> setPictureForShortcut(KGDisplayCapturePreset preset);
    ShortcutOutcome setInputRoleForShortcut(QELInputRole role);
    // Where the sound plays; also the status menu's Sound choice.
    void setSound(QELSound value);

    // --- connection, network link and add-on choices -----------------------------------------------
    QELConnection connection() const;
    void setConnection(QELConnection value);
    bool networkLinkEnabled() const;
    void setNetworkLinkEnabled(bool value);
    bool largeCursor() const;
    void setLargeCursor(bool value);
    void setAddon(KGAddonCapability capability, bool enabled);
    std::optional<KGAddonRecord> addon(KGAddonCapability capability) const;
    void resetNetworkLinkOnce();

    // --- pairing follow-up and paired iMacs --------------------------------------------------------
    static std::optional<QELCodeNote> codeNoteFor(const QELSecurityState& state,
                                                  std::optional<QELCodeNote> current);
    void followPairing(const QELSecurityState& state);
    void retrySecurely();
    void submitCode(const std::string& code);
    void forgetThisIMac();
    void connectUnencrypted();
    void forget(const QELPairedReceiver& paired);
    void refreshPairedIMacs();
    bool allowUnencrypted() const;
    void setAllowUnencrypted(bool value);
    bool connectsOverNetwork() const;
    bool pairedIMacsLoaded() const { return pairing_.pairedLoaded; }
    int expiredInARow() const { return pairing_.expiredInARow; }

    // --- live settings ----------------------------------------------------------------------------
    KGDisplayCapturePreset picture() const;
    KGDisplayCapturePreset showingPreset() const;
    int64_t framesPerSecond() const;
    QELSound sound() const;
    bool isRelayingSound() const;
    double brightness() const;
    void setBrightness(double value);
    double volume() const;
    void setVolume(double value);
    bool nightShiftAvailable() const;
    bool trueToneAvailable() const;
    bool nightShift() const;
    bool trueTone() const;

    // --- other published state --------------------------------------------------------------------
    bool firstConnection() const { return notices_.firstConnection; }
    bool menuBarIconHidden() const { return notices_.menuBarIconHidden; }
    void setMenuBarIconHidden(bool value) { publish(notices_.menuBarIconHidden, value); }
    // What this desktop has, for the texts that send a person somewhere on it; the menu is in the
    // tray while its icon shows.
    QELDesktopPlaces desktopPlaces() const;
    bool viewedWithScreenSharing() const { return notices_.viewedWithScreenSharing; }
    void setViewedWithScreenSharing(bool value) { publish(notices_.viewedWithScreenSharing, value); }
    // What the person can do with the receiver's display on this desktop (the display backend's).
    VirtualDisplayReach displayReach() const;
    // The receiver is to control this computer, which does not take its keyboard and mouse.
    bool receiverInputRefusedHere() const;
    bool reconnectNotice() const { return notices_.reconnectNotice; }
    void setReconnectNotice(bool value) { publish(notices_.reconnectNotice, value); }
    bool launchAtLogin() const { return loginItem_.enabled; }
    bool launchAtLoginNeedsApproval() const { return loginItem_.needsApproval; }
    bool launchAtLoginUnavailable() const { return loginItem_.unavailable; }
    bool hasBuiltInScreen() const { return readiness_.hasBuiltInScreen; }
    const std::vector<QELPairedReceiver>& pairedIMacs() const { return pairing_.paired; }
    const std::optional<std::string>& forgetFailure() const { return pairing_.forgetFailure; }
    const std::optional<QELCodeNote>& codeNote() const { return pairing_.codeNote; }
    const std::optional<TimePoint>& lockEnd() const { return pairing_.lockEnd; }
    const QELSecurityState& previewSecurity() const { return preview_.security; }
    QELSound previewSound() const { return preview_.sound; }

    // --- state per concern, read only ----------------------------------------------------------------
    const QELConnectionFlow& connectionFlow() const { return flow_; }
    const QELPictureState& pictureState() const { return pictures_; }
    const QELWakeState& wake() const { return wake_; }
    const QELCableWatch& cableWatch() const { return cable_; }
    const QELPairingFollowUp& pairingFollowUp() const { return pairing_; }
    const QELLoginItemState& loginItem() const { return loginItem_; }
    const QELReadiness& readiness() const { return readiness_; }
    const QELStoredChoices& choices() const { return choices_; }
    const QELNotices& notices() const { return notices_; }

    // Read by tests and the support report.
    int attempt() const { return flow_.attempt; }
    const std::string& lastTransition() const { return flow_.lastTransition; }
    int refreshCount() const { return flow_.refreshCount; }
    bool wasRetrying() const { return flow_.wasRetrying; }
    std::optional<double> usbOnlySince() const { return flow_.usbOnlySince; }

    // --- only-receiver readiness ------------------------------------------------------------------
    static constexpr const char* kSharingSettingsURL =
        "x-apple.systempreferences:com.apple.Sharing-Settings.extension";
    struct OnlyIMacRow {
        QELOnlyIMacRules::Row row;
        QELOnlyIMacRules::State state;
        bool showsStateOnly = false;
        std::string text;
        bool operator==(const OnlyIMacRow&) const = default;
    };
    // Whether a row not done is so because what gives it here is there but does not answer.
    bool onlyIMacUnanswered(QELOnlyIMacRules::Row row, QELOnlyIMacRules::State state) const;
    // Reads the screen-recording answer through its cache.
    QELOnlyIMacRules::Inputs onlyIMacInputs();
    std::vector<OnlyIMacRow> onlyIMacRows();
    std::string onlyIMacSummary();
    void fixOnlyIMac(QELOnlyIMacRules::Row row);
    const QELSharingState& sharingState() const { return readiness_.sharing; }
    // Asks afresh for screen recording, and for the sharing services off the main thread.
    void refreshSharingState();

    // --- screen-sharing watch and local speaker muting ---------------------------------------------
    // The names the connected receiver goes by, for the viewer watch; absent unless connected to a
    // receiver that discovery lists.
    std::optional<std::vector<std::string>> screenSharingNames(const KGDisplaySenderService& service) const;
    QELScreenSharingWatch* screenSharingWatch() const { return screenSharingWatch_.get(); }
    QELLocalAudioMute* localAudioMute() const { return localAudioMute_.get(); }

    // --- open at login, support report, replug watch, moved cable, headless pairing --------------
    static constexpr double kBridgeReturnSeconds = 2.0;
    static constexpr double kDiscoverySettleSeconds = 15.0;
    static constexpr double kMovedCableSeconds = 8.0;
    static constexpr double kMovedCableRecheckSlackSeconds = 0.1;
    static constexpr double kHeadlessWithoutDisplaySeconds = 10.0;
    static constexpr double kHeadlessMinimumRecheckSeconds = 0.5;

    // Registers or unregisters the login item; the published values are read back afterwards.
    void setLaunchAtLogin(bool on);

    // One row of the setup check, with its texts in the app's language.
    struct Check {
        std::string id;
        std::optional<bool> passed;
        std::string title;
        std::string detail;
        // The detail sends the person to the Permissions window: the row offers to open it.
        bool opensPermissions = false;
        bool operator==(const Check&) const = default;
    };
    // `places` words the rows that name what this desktop has.
    static std::vector<Check> checks(const std::vector<KGConfigurationCheck>& results,
                                     KGDisplaySenderLanguage language, const QELDesktopPlaces& places);
    // The plain-text header of the support report (lines joined with "\n", no trailing newline).
    std::string diagnosticReportHeader() const;
    // There is no shortcuts application on this desktop: only says so in the log.
    // Opens the desktop's keyboard-shortcut settings; false when none is installed. The view shows
    // the commands to bind either way.
    bool openShortcuts();
    // Puts a text on the clipboard (a command a person copies to paste elsewhere).
    void copyText(const std::string& text);

    // --- what the windows ask of the engine, the platform and the stored settings ------------------
    static constexpr const char* kUpdateChecksKey = "qel.updateChecks";
    static constexpr const char* kFiveK60FallsBehindKey = "qel.fiveK60FallsBehind";
    // The security the windows show: the session's, else (a still model) the preview's.
    QELSecurityState security() const;
    // The app's language; absent on a still model (its windows keep the one they were made in).
    std::optional<KGDisplaySenderLanguage> language() const;
    void setLanguage(KGDisplaySenderLanguage language);
    // Restarts the program so that a permission granted just now takes effect.
    void restartAfterPermissionChange();
    // Disconnects and quits, as the person asked.
    void quit();
    // The receiver's Night Shift and True Tone.
    void setNightShift(bool on);
    void setTrueTone(bool on);
    // Whether a receiver is known to choose a picture for.
    bool knowsReceiverForPictures() const;
    // This computer fell behind at 5K 60 before.
    bool fiveK60FallsBehind() const;
    bool dailyUpdateChecks() const;
    // The setup check's rows for the first session, in the app's language; none without one.
    std::vector<Check> setupChecks() const;
    struct MissingInputPermission {
        QELInputPermission permission;
        bool onReceiver = false;
        // This computer's, whose desktop service is there but does not answer.
        bool unanswered = false;
        bool operator==(const MissingInputPermission&) const = default;
    };
    // For the keyboard-and-mouse role: this computer's permissions asked afresh, the receiver's from
    // the first session's last report (only a report of false counts).
    std::vector<MissingInputPermission> missingInputPermissions() const;
    // Whether a program may listen to this computer's keyboard here (X11; not a Wayland desktop).
    bool readsThisComputersKeyboard() const;
    // A Wayland desktop without a display of the receiver's own: it can only mirror, through the portal.
    bool mirrorsOnlyThroughPortal() const;
    // The name the settings file was given when this start found it unusable and moved it aside
    // (every setting then starts over); absent when it was read.
    std::optional<std::string> settingsSetAsideAs() const;
    // This computer's settings for the permission.
    void openInputPermissionSettings(QELInputPermission permission);
    // This computer's settings for the permission a setup check row names (its id).
    void openPermissionsFor(const std::string& checkID);

    void watchForReplug(KGDisplaySenderService& service);
    void startHeadlessPairingIfDue(KGDisplaySenderService& service);
    void followMovedCable(KGDisplaySenderService& service, const std::vector<KGDiscoveredReceiver>& onCable);
    // The receiver key of the iMac the cable now leads to, or absent (a blocker is logged once).
    std::optional<std::string> movedCableTarget(KGDisplaySenderService& service);
    bool movedCableRecheckPending() const { return movedCableRecheck_ && movedCableRecheck_->isActive(); }
    bool headlessRecheckPending() const { return headlessRecheck_ && headlessRecheck_->isActive(); }

private:
    void installFeatureHooks();
    void followLanguage();
    void makeScreenSharingWatch();
    void updateScreenSharingWatch();
    QELLocalAudioMute& localMute();
    void followLocalMute(bool wanted);
    void startRecheck(std::unique_ptr<MainTimer>& timer, double seconds);
    std::unique_ptr<MainTimer> movedCableRecheck_;
    std::unique_ptr<MainTimer> headlessRecheck_;

public:
Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tests arrange the flows' state through it (tests/model/ModelTestKit.h); the program never does.
    friend struct QELSenderModelTestAccess;

    template <class T> void publish(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        Q_EMIT changed();
    }
    void subscribe();
    // A person stopped the session from anywhere: nothing goes on by itself until a new start.
    void followPersonsStop();
    void logTransition(const QELEngineState& engine);
    void updateFirstConnection();
    void syncRendering();
    void installOwnHooks();
    void askForNewCode(const std::string& reason);
    void giveUpAskingForCodes();
    void startTimerAt(MainTimer& timer, TimePoint date, void (QELSenderModel::*action)());
    void codeRanOut();
    void lockIsOver();
    void checkPairedList(const QELSecurityState& state);
    QELPairingStore& pairingStore() const;
    void powerEvent(int event);
    bool capabilityEnabled(const char* capability) const;
    double uptime() const;

    Clock* clock_;
    std::shared_ptr<Permissions> permissions_;
    std::shared_ptr<PowerEvents> powerEvents_;
    std::function<std::vector<KGConnectionDiagnostics::LocalInterface>()> ipv4Interfaces_;
    std::function<std::vector<std::string>()> cableBridgeIPv6Interfaces_;
    Hooks hooks_;
    std::function<void(const QUrl&)> handOwnURL_;
    std::shared_ptr<QELPairingStore> pairingStore_;

    QELPhase phase_;
    QELStoredChoices choices_;
    QELConnectionFlow flow_;
    QELPictureState pictures_;
    QELWakeState wake_;
    QELCableWatch cable_;
    QELPairingFollowUp pairing_;
    QELLoginItemState loginItem_;
    QELReadiness readiness_;
    QELNotices notices_;
    QELPreviewValues preview_;
    // One read of the sharing state at a time; a refresh asked meanwhile reads once more after it.
    // The queue goes with the model: a read in flight then stops after the unit it is asking.
    std::unique_ptr<SerialQueue> sharingQueue_;
    std::shared_ptr<std::atomic<bool>> sharingAbandoned_ = std::make_shared<std::atomic<bool>>(false);
    bool sharingReadOut_ = false;
    bool sharingReadAgain_ = false;
    std::unique_ptr<QELScreenSharingWatch> screenSharingWatch_;
    std::unique_ptr<QELLocalAudioMute> localAudioMute_;
    QPointer<KGDisplaySenderService> service_;
    std::shared_ptr<UserDefaults> defaults_;
    std::vector<QMetaObject::Connection> cancellables_;
    std::vector<QMetaObject::Connection> sessionCancellables_;
    int automationToken_ = 0;
    int powerToken_ = 0;
    std::shared_ptr<void> permissionChanges_;

    MainTimer usbOnlyRecheck_;
    MainTimer ownDesktopRecheck_;
    MainTimer noticeTimer_;
    MainTimer codeTimer_;
    MainTimer lockTimer_;
    bool refreshPending_ = false;
};

} // namespace lumivane
