#pragma once
#include "shell/QELCommandLine.h"
#include "shell/QELInstanceLink.h"

#include <QObject>

class QWidget;

#include <memory>
#include <string>
#include <vector>

namespace lumivane {

class KGConsoleModel;
class KGDisplaySenderService;
class QELAppearance;
class QELStrings;
class QELSenderModel;
class QELWindowRegistry;
class UpdateCheck;

// The running program: made once the diagnostic options are answered and this start is the
// instance. Builds the long-lived objects in their fixed order, answers other starts and holds
// the windows. Main thread only.
class QELApp final : public QObject {
    Q_OBJECT
public:
    // `claim` is this start's claim on the single instance (listened on at once). When listening
    // fails nothing else is built.
    QELApp(std::vector<std::string> arguments, QELInstanceLink::Claim& claim);
    ~QELApp() override;

    KGDisplaySenderService& service() const { return *service_; }
    QELSenderModel& model() const { return *model_; }
    UpdateCheck& updates() const { return *updates_; }
    QELWindowRegistry& windows() const { return *windows_; }

    // A request from another start: every URL to the automation, or a reopen. A connect link that
    // cannot start (see KGSenderAutomation::cannotStart) is not run: the reason goes back.
    std::optional<std::string> handle(const QELCommandLine::ForwardedRequest& request);
    // Main window never shown: show it the default way; shown and not minimised: nothing;
    // otherwise bring it back.
    void reopen();
    // Listening for other starts: the application was built.
    bool ownsTheInstanceSocket() const;
    // Quitting has begun: a new start becomes the instance instead of forwarding to this one, and
    // the bus name goes to it too.
    void stopAnsweringOtherStarts();
    // The Quit command: ends every session, telling its receiver, then the application.
    void quit();

private:
    // The settings window's content, in the language of `strings`.
    QWidget* makeSettings(const QELStrings& strings);
    // Settings (Ctrl+,) and Disconnect (Ctrl+D) in every window, as in the status menu.
    void addWindowCommands();
    void deliver(const std::string& url);
    // The console with its Permissions window: what answers the privacy settings here.
    void showPermissions();
    // Shows the main window at start when the person started the program, and whenever no tray
    // host would show the status icon (`trayAvailable`, the status menu's word).
    void showMainAtStart(const QELCommandLine::ForwardedRequest& start, bool trayAvailable);

    std::unique_ptr<QELInstanceServer> instance_;
    std::unique_ptr<QELAppearance> appearance_;
    KGDisplaySenderService* service_ = nullptr;
    std::unique_ptr<QELSenderModel> model_;
    // The engine console's, over the same service; it outlives the windows that show it.
    std::unique_ptr<KGConsoleModel> consoleModel_;
    std::unique_ptr<UpdateCheck> updates_;
    std::unique_ptr<QELWindowRegistry> windows_;
};

} // namespace lumivane
