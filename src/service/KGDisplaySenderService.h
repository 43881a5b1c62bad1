#pragma once
#include "input/KGInputRelayPort.h"
#include "platform/MainThread.h"
#include "service/KGConfigurationDiagnostics.h"
#include "service/KGDiscoveredReceiver.h"
#include "service/KGDisplayProfile.h"
#include "service/KGLocalLinkInterface.h"
#include "service/KGServiceNeighbours.h"
#include "service/PersistedSession.h"
#include "session/KGDisplaySenderSession.h"
#include "support/KGDisplaySenderLanguage.h"
#include "support/KGStreamSettings.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivane {

class Clock;
class UserDefaults;
class UnsavedSettingsRetry;
class Pasteboard;
class QELPairingStore;
class KGSenderAutomation;

// The one owner of the engine's shared state: the display sessions (saved across launches), the
// receivers discovery lists, the local interfaces and the engine-wide switches. Every surface
// works through it: the model on its first session, the automation adding, pointing and stopping
// sessions, the console listing them all. Main thread only. Every change is announced through
// objectWillChange() before it happens (and changed() after).
class KGDisplaySenderService final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLargeCursorKey = "qv.kgdisplaysender.largeCursor";
    static constexpr const char* kPreventDisplaySleepKey = "qv.kgdisplaysender.preventDisplaySleep";
    static constexpr const char* kAutoRestartOnWakeKey = "qv.kgdisplaysender.autoRestartOnWake";
    static constexpr const char* kVerboseDisplayLoggingKey = "qv.kgdisplaysender.verboseDisplayLogging";
    static constexpr const char* kAudioEnabledKey = "qv.kgdisplaysender.audioEnabled";
    static constexpr const char* kAudioRepairedKey = "qv.kgdisplaysender.audioPreferenceRepaired.v2";
    // Where earlier versions kept an unreadable session list, inside the settings: every later save
    // rewrote it. It now goes to a file of its own (unreadableSessionsFile); a value found here moves there.
    static constexpr const char* kUnreadableSessionsKey = "qv.kgdisplaysender.sessions.v1.unreadable";
    // The first free "unreadable-sessions.N.json" beside the settings.
    static std::filesystem::path unreadableSessionsFile();
    static constexpr const char* kDisplayProfilesKey = "qv.kgdisplaysender.receiverDisplayProfiles.v1";
    static constexpr const char* kCodecPreferencesKey = "qv.kgdisplaysender.receiverCodecPreferences.v1";
    static constexpr double kQuitFallbackSeconds = 2.0;

    // Each absent member means the process-wide one (standard user defaults, system clock,
    // QELPairingStore::shared(), the stand-alone neighbours).
    struct Environment {
        std::shared_ptr<UserDefaults> defaults;
        Clock* clock = nullptr;
        std::shared_ptr<QELPairingStore> pairingStore;
        std::shared_ptr<KGServiceNeighbours> neighbours;
        std::shared_ptr<Pasteboard> pasteboard; // absent: Pasteboard::shared(); none there: no relay
        // Handed to every session the service makes.
        KGDisplaySenderSession::Environment sessionEnvironment;
        // Lays the picture, sound, pointer and input over each new session; absent: the real
        // ones (tests of the service alone leave a session to its link).
        std::function<void(KGDisplaySenderSession&)> installSessionMedia;
    };

    // The process-wide service, started on first use with the environment set before it.
    static KGDisplaySenderService& shared();
    static void setSharedEnvironment(Environment environment);

    // Starts the service: switches read, neighbours subscribed, interfaces listed and browsing
    // begun, add-ons loaded, sessions restored (or one made).
    explicit KGDisplaySenderService(Environment environment);
    ~KGDisplaySenderService() override;

    using SessionPointer = std::shared_ptr<KGDisplaySenderSession>;

    // --- the session list ----------------------------------------------------------------------
    // In creation order; never empty after start-up.
    const std::vector<SessionPointer>& sessions() const { return sessions_; }
    void addSession();
    // Stops and drops one session; the last one is never removed.
    void removeSession(const KGDisplaySenderSession& session);
    void applyDiscoveredReceiver(const KGDiscoveredReceiver& receiver, KGDisplaySenderSession& session);
    // `completion` runs once every session has finished stopping (at once without sessions).
    void stopAll(std::function<void()> completion = nullptr);
    // Stops everything, then ends the application; after 2 s it ends the application anyway.
    void quitAfterUserRequest();
    bool userQuitPending() const { return userQuitPending_; }

    const std::vector<KGDiscoveredReceiver>& discoveredReceivers() const { return discoveredReceivers_; }
    const std::vector<KGLocalLinkInterface>& localInterfaces() const { return localInterfaces_; }
    // Uptime in seconds of the last restart of discovery.
    std::optional<double> qelDiscoveryRestartedAt() const { return qelDiscoveryRestartedAt_; }

    int privacyPermissionsRevision() const { return privacyPermissionsRevision_; }
    void setPrivacyPermissionsRevision(int value);
    bool showingPermissionAssistant() const { return showingPermissionAssistant_; }
    void setShowingPermissionAssistant(bool value);
    // The program goes on by itself once this computer's screen is readable again, as the app's
    // model says while GNOME's compositor is silent (something would dial a receiver, or a session
    // still shows): a person's Stop All ends it, and the Permissions window says so.
    bool goesOnOnceReadable() const { return goesOnOnceReadable_; }
    void setGoesOnOnceReadable(bool value);
    bool showsMenuBarIcon() const { return showsMenuBarIcon_; }
    void setShowsMenuBarIcon(bool value);

    // --- engine-wide switches -----------------------------------------------------------------
    // Each setter stores the value and, but for the sound, writes it into every session; it runs
    // also when the value does not change.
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
    // Seeds new and restored sessions only.
    bool audioEnabled() const { return audioEnabled_; }
    void setAudioEnabled(bool value);

    // Receiver identity to the language code last sent to it (or served by its session).
    const std::map<std::string, std::string>& qelLanguagePushed() const { return qelLanguagePushed_; }

    // --- summary texts ------------------------------------------------------------------------
    bool anyStreaming() const;
    bool anyConnected() const;
    int connectedSessionCount() const;
    std::string summaryStatusText() const;
    // "Session 2": the session's place in the list from 1; 0 when it is not in the list.
    std::string sessionTitle(const KGDisplaySenderSession& session) const;

    // --- per-receiver display profiles and codec preferences ------------------------------------
    std::map<std::string, std::string> persistedDisplayProfiles() const;
    std::map<std::string, std::string> persistedCodecPreferences() const;
    void migrateReceiverPreferences(const KGDiscoveredReceiver& receiver);
    void restoreCodecPreference(const KGDiscoveredReceiver& receiver, KGDisplaySenderSession& session,
                                bool defaultToAutomatic);
    std::optional<std::string> receiverProfileKey(const KGDisplaySenderSession& session) const;
    void applyDisplayProfile(KGDisplayProfile profile, KGDisplaySenderSession& session);
    void restoreDisplayProfile(KGDisplaySenderSession& session);
    // Refused while the session is connected or streaming.
    void setCodecPreference(KGDisplayCodecPreference preference, KGDisplaySenderSession& session);

    // --- transports and local interfaces --------------------------------------------------------
    std::vector<KGTransportKind> availableTransportKinds() const;
    std::vector<KGLocalLinkInterface> availableInterfaces(KGTransportKind kind) const;
    // Nothing of this computer's to dial over `kind` from, by the interfaces of the last refresh,
    // the cable bridges and the direct cable link as they are now.
    bool lacksLocalInterface(KGTransportKind kind) const;
    void transportDidChange(KGDisplaySenderSession& session);
    void refreshLocalInterfaces(bool restartDiscovery);
    // The interface a session of this transport should dial from, beside the other sessions.
    std::optional<KGLocalLinkInterface> suggestedInterfaceForNewSession(KGTransportKind kind) const;

    // --- add-on capabilities, input roles and the clipboard ------------------------------------
    // Brings every session in line with the add-on capabilities; the app model calls it after a
    // person switched an add-on.
    void normalizeAddonState();
    // At most one session holds a role other than off; every change ends with the mode told to
    // every connected receiver.
    void setInputControlRole(KGInputControlRole role, KGDisplaySenderSession& session);
    void updateInputRelayController();
    KGInputRelayPort& inputRelay() const { return *inputRelay_; }
    bool clipboardMonitoringActive() const { return clipboardTimer_.isActive(); }
    // Text the session `sessionID` took from its receiver: placed on the pasteboard, and that change
    // is not sent back out. Dropped where this desktop has no clipboard.
    void placeReceivedClipboardText(std::string text, const std::string& sessionID);

    // --- setup check and privacy settings ---------------------------------------------------------
    std::vector<KGConfigurationCheck> configurationChecks(const KGDisplaySenderSession& session) const;
    KGConfigurationDiagnosticSnapshot configurationSnapshot(const KGDisplaySenderSession& session) const;
    void openScreenRecordingSettings();
    void openInputMonitoringSettings();
    void openAccessibilitySettings();
    // The settings of the permission a setup check row names (its id).
    void openPermissionsFor(const std::string& checkID);
    // Starts a shell that reopens this program once this process has gone, then quits; with no
    // program to reopen (or no shell) it logs why and keeps running.
    void restartAfterPermissionChange();

    // The automation's notification "qel.automaticConnectionDidChange".
    void automaticConnectionDidChange();

    UserDefaults& defaults() const { return *defaults_; }
    KGServiceNeighbours& neighbours() const { return *neighbours_; }
    // The automation this service owns: URLs, launch arguments and the connection loop.
    KGSenderAutomation& automation() const { return *automation_; }

Q_SIGNALS:
    void objectWillChange();
    void changed();

private:
    // Start-up and the session list (KGDisplaySenderService.cpp).
    void start();
    SessionPointer makeSession();
    void attachSession(const SessionPointer& session);
    void sessionWillChange(const std::string& sessionID);
    // A session that became connected refreshes the interfaces once, so the one it streams over
    // is listed.
    void noteLiveInterfaces();
    void receiversChanged(const std::vector<KGDiscoveredReceiver>& receivers);
    void reconcileDiscoveredReceivers(const std::vector<KGDiscoveredReceiver>& receivers);
    void addonsChanged();
    void announceChange();
    template <class T> void publish(T& field, T value) {
        Q_EMIT objectWillChange();
        field = std::move(value);
        Q_EMIT changed();
    }

    // Persisted records (KGDisplaySenderService_Persistence.cpp).
    void schedulePersist();
    void persistSessions();
    // The way out: with `alsoQueued` a save queued for the next turn, which a quitting
    // application never runs, is made now; then settings still unsaved get their last try.
    void persistBeforeLeaving(bool alsoQueued);
    void restorePersistedSessions();
    PersistedSession record(const KGDisplaySenderSession& session) const;
    void apply(const PersistedSession& record, KGDisplaySenderSession& session, bool audioRepaired);
    void keepUnreadableSessions(const std::vector<uint8_t>& bytes, const std::string& reason);

    // Switches (KGDisplaySenderService_Switches.cpp).
    void pushLanguageUpdateToDiscoveredReceivers();

    // Neighbouring parts the service calls into (KGDisplaySenderService_Neighbours.cpp).
    void normalizeSessionInterfaces();
    void noteSelectedReceivers();

    // Roles and the relay (KGDisplaySenderService_InputRoles.cpp).
    std::vector<SessionPointer> switchCandidates() const;
    void writeRoles(const std::function<KGInputControlRole(const KGDisplaySenderSession&)>& roleOf);
    void broadcastInputControlMode();
    void switchSenderMasterTarget(int direction);
    void switchReceiverMasterTarget(KGDisplaySenderSession& from, int direction);

    // The clipboard (KGDisplaySenderService_Clipboard.cpp).
    KGDisplaySenderSession* clipboardSession() const;
    void updateClipboardMonitoring();
    void startClipboardMonitoring();
    void pollClipboardIfNeeded();
    // Drops the echo once the pasteboard has moved past it unseen, or its session is gone.
    void forgetStaleClipboardEcho(int64_t changeCount);

    std::shared_ptr<UserDefaults> defaults_;
    Clock* clock_;
    std::shared_ptr<QELPairingStore> pairingStore_;
    std::shared_ptr<KGServiceNeighbours> neighbours_;
    std::unique_ptr<KGSenderAutomation> automation_;
    KGDisplaySenderSession::Environment sessionEnvironment_;
    std::function<void(KGDisplaySenderSession&)> installSessionMedia_;

    std::map<std::string, std::string> qelLanguagePushed_;
    std::vector<SessionPointer> sessions_;
    std::vector<KGLocalLinkInterface> localInterfaces_;
    std::set<std::string> sessionsSeenLive_;
    std::vector<KGDiscoveredReceiver> discoveredReceivers_;
    std::optional<double> qelDiscoveryRestartedAt_;
    int privacyPermissionsRevision_ = 0;
    bool showingPermissionAssistant_ = false;
    bool goesOnOnceReadable_ = false;
    KGDisplaySenderLanguage language_;
    bool showsMenuBarIcon_ = true;
    bool largeCursor_;
    bool preventDisplaySleep_;
    bool autoRestartOnWake_;
    bool verboseDisplayLogging_;
    bool audioEnabled_;
    bool userQuitPending_ = false;
    // Once the application was told to end, a further quit request does nothing.
    bool terminating_ = false;
    std::map<std::string, QMetaObject::Connection> sessionCancellables_;
    // The session records last read or written successfully.
    std::optional<std::vector<uint8_t>> lastPersistedData_;
    bool persistScheduled_ = false;
    // Every setting the store could not save (the sessions and each single value alike) is tried
    // again by itself, and once more on the way out.
    std::unique_ptr<UnsavedSettingsRetry> settingsRetry_;
    MainTimer quitFallback_;

    std::shared_ptr<Pasteboard> pasteboard_;
    MainTimer clipboardTimer_;
    int64_t lastClipboardChangeCount_ = 0;
    // The pasteboard change a receiver's text made, so that it alone is not relayed back out. It
    // goes with the first change seen after it, or with the session that brought it. The text is
    // kept as its size and hash: enough to know its echo without a second copy of a large text.
    struct ClipboardEcho {
        std::pair<size_t, size_t> fingerprint;
        int64_t changeCountBefore = 0;
        std::string sessionID;
    };
    std::optional<ClipboardEcho> clipboardEcho_;
    std::shared_ptr<KGInputRelayPort> inputRelay_;
    // What the relay is armed for; re-arming for the same target and gesture mode is skipped.
    std::weak_ptr<KGDisplaySenderSession> relayTarget_;
    std::optional<KGInputGestureMode> relayGestureMode_;
};

} // namespace lumivane
