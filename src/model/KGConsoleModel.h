#pragma once
#include "model/KGConsoleValues.h"
#include "model/QELDesktopPlaces.h"
#include "platform/DesktopAccess.h"

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

class DesktopAccess;
class KGDisplaySenderService;
class KGDisplaySenderSession;

// The engine console's model: what its window, session cards, permission assistant, settings
// sheet and status menu show, as values, and what a person does there, as operations. It alone
// reaches the service, the sessions and this computer's permissions; the views only read and call.
// It emits changed() at once on every change of the service, of a session or of a session's frame
// rate. A preview model holds a hand-made state and records each operation instead of doing it.
class KGConsoleModel final : public QObject {
    Q_OBJECT
public:
    // What a still model shows.
    struct Preview {
        KGConsoleOverview overview;
        std::vector<KGConsoleSession> sessions;
        // By session id; a session without an entry has no sheet to show.
        std::map<std::string, KGConsoleSessionSettings> settings;
        KGConsoleAccess access;
        bool inputMonitoring = true;
        bool accessibility = true;
        // What a press of the setup check finds.
        std::vector<KGConsoleCheck> checks;
    };

    explicit KGConsoleModel(KGDisplaySenderService& service, QObject* parent = nullptr);
    explicit KGConsoleModel(Preview preview, QObject* parent = nullptr);
    ~KGConsoleModel() override;

    // Another still state; announced as a change.
    void showPreview(Preview preview);
    // The operations a preview model was asked for, in order: the name, then its arguments
    // ("connectOrStop s1", "setCodec s1 hevc").
    const std::vector<std::string>& calls() const { return calls_; }

    // --- reading ----------------------------------------------------------------------------------
    KGDisplaySenderLanguage language() const;
    KGConsoleOverview overview() const;
    // What this desktop has, for the texts that send a person somewhere on it.
    QELDesktopPlaces desktopPlaces() const;
    // In the service's order.
    std::vector<KGConsoleSession> sessions() const;
    std::optional<KGConsoleSession> session(const std::string& id) const;
    // What this computer allows, checked again only after the re-check counter moved.
    const KGConsoleAccess& access() const;
    // None once the session has gone.
    std::optional<KGConsoleSessionSettings> sessionSettings(const std::string& id) const;
    // This computer's permissions to listen to input and to send it, asked afresh at each read.
    bool inputMonitoringGranted() const;
    bool accessibilityGranted() const;
    // Whether what gives the permission to send input is there but does not answer (GNOME's
    // compositor while it hangs).
    bool accessibilityUnanswered() const;

    // --- the console window -----------------------------------------------------------------------
    void addSession();
    void removeSession(const std::string& id);
    // Stops a connected session, else connects it; read at the call, not from a shown label.
    void connectOrStop(const std::string& id);
    void stopAll();
    // Looks for this computer's interfaces again and restarts receiver discovery.
    void refreshInterfaces();
    // The window came up: the interfaces are listed again (discovery goes on), and the permission
    // assistant shows exactly while something the person can mend is missing, or it was asked for.
    void consoleAppeared();
    void setShowingPermissionAssistant(bool showing);
    // Asks for the permission assistant, also of a console about to come up; it stays until closed.
    void showPermissions();
    // Where the program's menu is, as the tray comes and goes.
    void setMenuInTray(bool inTray);

    // --- the permission assistant -----------------------------------------------------------------
    void recheckAccess();
    // Reopens the program once every session is down; without a way to, it stays as it is.
    void restartAfterPermissionChange();

    // --- the session settings sheet ---------------------------------------------------------------
    // While a sheet shows a session, a new transport or receiver identity of that session (from the
    // sheet or from anywhere) is followed up once: the service picks an interface or applies the
    // receiver. Opening follows up nothing. Each watch is ended once.
    void watchSessionSettings(const std::string& id);
    void endWatchingSessionSettings(const std::string& id);
    void setTransport(const std::string& id, const std::string& tag);
    void setLocalInterface(const std::string& id, const std::string& ip);
    void setSelectedReceiver(const std::string& id, const std::string& identity);
    // Stored as typed, every keystroke.
    void setReceiverAddress(const std::string& id, const std::string& address);
    // Refused while the session is connected or streaming.
    void setCodec(const std::string& id, KGDisplayCodecPreference codec);
    void setGestureMode(const std::string& id, KGInputGestureMode mode);
    void openInputMonitoringSettings();
    void openAccessibilitySettings();
    // This computer's settings for the permission a setup check row names (its id).
    void openPermissionsFor(const std::string& checkID);
    // Replaces the watched session's check list with a fresh one; it is kept while it is watched.
    void runConfigurationChecks(const std::string& id);
    void startCableTest(const std::string& id);
    void restartCapture(const std::string& id);
    // The receiver-side bindings of a session, for the bindings editor.
    KGConsoleBindings bindings(const std::string& id);

    // --- the status menu --------------------------------------------------------------------------
    void setBrightness(const std::string& id, double level);
    void setNightShift(const std::string& id, bool on);
    void setTrueTone(const std::string& id, bool on);
    void hideStatusItem();
    // Stops everything, then ends the program.
    void quit();

Q_SIGNALS:
    void changed();

private:
    struct Watch {
        int count = 0;
        std::string transport;
        std::string receiverID;
        std::vector<KGConsoleCheck> checks;
    };

    std::shared_ptr<KGDisplaySenderSession> find(const std::string& id) const;
    KGConsoleSession read(const KGDisplaySenderSession& session) const;
    KGConsoleSessionSettings readSettings(const KGDisplaySenderSession& session) const;
    // Records the call of a preview model; true when there is a service to do it.
    bool live(std::string call);
    void serviceChanged();
    void sessionChanged(const std::string& id);
    void followUp(KGDisplaySenderSession& session);
    void followSessions();
    void permissionsAnswered();

    KGDisplaySenderService* service_ = nullptr;
    std::optional<Preview> preview_;
    std::vector<std::string> calls_;
    std::map<std::string, std::vector<QMetaObject::Connection>> followed_;
    std::map<std::string, Watch> watches_;
    mutable std::optional<int> checkedRevision_;
    mutable const DesktopAccess* accessWatched_ = nullptr;
    mutable std::shared_ptr<void> accessChanges_;
    std::shared_ptr<void> permissionChanges_;
    // The last check's answer.
    mutable DesktopAccessReport checked_;
    bool permissionsAsked_ = false;
    bool menuInTray_ = true;
    mutable KGConsoleAccess access_;
};

} // namespace lumivane
