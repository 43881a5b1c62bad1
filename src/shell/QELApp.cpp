#include "shell/QELApp.h"

#include "console/KGDisplaySenderContentView.h"
#include "model/KGConsoleModel.h"
#include "model/QELBrightness.h"
#include "model/QELSenderModel.h"
#include "platform/ServiceBrowser.h"
#include "platform/SystemSettings.h"
#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "service/KGAutomatedNeighbours.h"
#include "service/KGDisplaySenderService.h"
#include "service/KGSenderAutomation.h"
#include "shell/QELEngineSettings.h"
#include "shell/QELIntake.h"
#include "shell/QELLaunch.h"
#include "shell/QELMainThreadWatch.h"
#include "shell/QELShellHooks.h"
#include "shell/QELWindowRegistry.h"
#include "shell/UpdateCheck.h"
#include "shell/road/QELRoad.h"
#include "support/KGInputDebugLog.h"
#include "support/QELLog.h"
#include "ui/kit/QELAppearance.h"
#include "ui/kit/QELSettingsHelpDialog.h"
#include "ui/menu/QELStatusMenu.h"
#include "ui/menu/QELStatusMenuShape.h"
#include "ui/settings/QELSettingsView.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QUrl>

namespace lumivane {

namespace {

// The program's neighbours: the automated ones, which stop answering other starts before the
// application ends.
class QELProgramNeighbours final : public KGAutomatedNeighbours {
public:
    explicit QELProgramNeighbours(std::function<void()> beforeTerminate)
        : beforeTerminate_(std::move(beforeTerminate)) {}
    void terminate() override {
        if (beforeTerminate_) beforeTerminate_();
        KGAutomatedNeighbours::terminate();
    }

private:
    std::function<void()> beforeTerminate_;
};

std::shared_ptr<UserDefaults> standardDefaults() {
    return std::shared_ptr<UserDefaults>(&UserDefaults::standard(), [](UserDefaults*) {});
}

} // namespace

QELApp::QELApp(std::vector<std::string> arguments, QELInstanceLink::Claim& claim) {
    QPointer<QELApp> weak(this);
    instance_ = std::make_unique<QELInstanceServer>(
        [weak](const QELCommandLine::ForwardedRequest& request) -> std::optional<std::string> {
            if (weak) return weak->handle(request);
            return std::nullopt;
        });
    // A request that arrives once quitting has begun is left unanswered: its start takes over.
    instance_->setQuitting([weak] { return weak && weak->service_ && weak->service_->userQuitPending(); });
    if (!instance_->listen(claim)) return;
    // The bus name is held only while the socket is: the next instance takes both.
    connect(instance_.get(), &QELInstanceServer::closed, this, [] { QELShellHooks::leaveSessionBus(); });
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &QELApp::stopAnsweringOtherStarts);

    KGInputDebugLog::removeOldFormat();
    // Light or dark before the first window or icon is drawn.
    appearance_ = std::make_unique<QELAppearance>(UserDefaults::standard(), DesktopColorScheme::forDesktop());

    KGDisplaySenderService::Environment environment;
    environment.neighbours = std::make_shared<QELProgramNeighbours>([weak] {
        if (weak) weak->stopAnsweringOtherStarts();
    });
    KGDisplaySenderService::setSharedEnvironment(std::move(environment)); // real session media
    service_ = &KGDisplaySenderService::shared();
    alignEngineSettings(*service_, UserDefaults::standard());

    QELSenderModel::Environment modelEnvironment;
    modelEnvironment.hooks.mainThreadWatch = [](bool watch) {
        if (watch)
            QELMainThreadWatch::shared().start(UserDefaults::standard());
        else
            QELMainThreadWatch::shared().stop();
    };
    model_ = std::make_unique<QELSenderModel>(service_, standardDefaults(), std::move(modelEnvironment));
    consoleModel_ = std::make_unique<KGConsoleModel>(*service_);
    // The console's texts name the menu where it is: in the tray, or the main window's ≡ menu.
    connect(model_.get(), &QELSenderModel::changed, consoleModel_.get(), [weak] {
        if (weak) weak->consoleModel_->setMenuInTray(!weak->model_->menuBarIconHidden());
    });
    // No settings button goes unanswered where this desktop lacks the settings it opens.
    SystemSettings::setFallback([weak](SettingsPage page) {
        if (!weak) return;
        QELSettingsHelpDialog::answer(
            page, weak->service_->language(), weak->model_->desktopPlaces(),
            [weak] { weak->showPermissions(); }, QApplication::activeWindow());
    });
    updates_ = std::make_unique<UpdateCheck>(standardDefaults());

    windows_ = std::make_unique<QELWindowRegistry>(
        [weak] {
            return weak && weak->service_ ? weak->service_->language() : KGDisplaySenderLanguage::english;
        },
        [weak] {
            if (weak) weak->quit();
        });
    connect(service_, &KGDisplaySenderService::changed, windows_.get(), &QELWindowRegistry::retitle);
    // The main and About windows show their views over the model; the console's and the
    // settings' are made here.
    windows_->showViewsOf(*model_, [weak](const std::string& id, const QELStrings& strings) -> QWidget* {
        if (!weak) return nullptr;
        if (id == "advanced")
            return new KGDisplaySenderContentView(*weak->consoleModel_, [weak] {
                if (weak) weak->windows_->open("settings");
            });
        if (id == "settings") return weak->makeSettings(strings);
        return nullptr;
    });
    QELRoad::enterIfAsked(*model_, *windows_);
    connect(windows_.get(), &QELWindowRegistry::mainShown, this, [] { QELLaunch::shared().runIfDue(); });
    addWindowCommands();

    QPointer<QELStatusMenu> statusMenu(
        &QELShellHooks::makeStatusMenu(*model_, *windows_, *updates_, *appearance_));
    windows_->setMenuAdopter([statusMenu](QMenu& menu) {
        if (statusMenu) statusMenu->adopt(menu);
    });
    QELShellHooks::renewLoginItem();
    showMainAtStart(QELCommandLine::forwardedRequest(arguments), statusMenu->trayAvailable());
    QELShellHooks::setIntentModel(*model_);
    QELLaunch::shared().setWork([model = model_.get()] { model->resumeAfterLaunch(); });
    QELShellHooks::startBrightness();
    service_->automation().handleLaunchArguments(arguments);
    // URLs this start was opened with go where other starts' URLs go.
    for (const auto& url : QELCommandLine::urlArguments(arguments))
        deliver(url);
}

QELApp::~QELApp() {
    SystemSettings::setFallback(nullptr);
}

void QELApp::showPermissions() {
    if (!windows_) return;
    // The console first, so that its sheet is made over the window it shows in.
    windows_->open("advanced");
    consoleModel_->showPermissions();
}

QWidget* QELApp::makeSettings(const QELStrings& strings) {
    QPointer<QELApp> weak(this);
    QELSettingsView::Parts parts;
    parts.brightness = &QELBrightness::shared();
    parts.about = QELAboutView::Sources::standard();
    parts.advanced.openConsole = [weak] {
        if (weak) weak->windows_->open("advanced"); // brings the program to the front
    };
    return new QELSettingsView(*model_, strings, QELSettingsNavigation::shared(), std::move(parts));
}

void QELApp::addWindowCommands() {
    // The keys the status menu shows beside its items do the same in every window.
    auto* settings = new QAction(this);
    settings->setObjectName("settingsCommand");
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setShortcutContext(Qt::ApplicationShortcut);
    connect(settings, &QAction::triggered, windows_.get(),
            [windows = windows_.get()] { windows->showSettings(std::nullopt, false); });
    windows_->addCommand(*settings);

    auto* disconnect = new QAction(this);
    disconnect->setObjectName("disconnectCommand");
    disconnect->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    disconnect->setShortcutContext(Qt::ApplicationShortcut);
    QPointer<QELSenderModel> model(model_.get());
    connect(disconnect, &QAction::triggered, this, [model] {
        // Only what the menu's Disconnect, which shows this key, ends: a connection that shows.
        if (model && QELStatusMenuShape::of(*model, std::nullopt).disconnectEndsPicture)
            model->disconnect(true);
    });
    windows_->addCommand(*disconnect);
}

std::optional<std::string> QELApp::handle(const QELCommandLine::ForwardedRequest& request) {
    std::optional<std::string> refusal;
    for (const auto& url : request.urls) {
        if (auto why = service_->automation().cannotStart(QUrl(QString::fromStdString(url)))) {
            QELLog::note("[qel] a link from another start cannot start: " + logSafeField(*why));
            if (!refusal) refusal = std::move(why);
            continue;
        }
        deliver(url);
    }
    if (request.reopen) reopen();
    return refusal;
}

void QELApp::deliver(const std::string& url) {
    QELIntake::deliver(service_->automation(), url);
}

void QELApp::reopen() {
    QELIntake::reopen(*windows_);
}

void QELApp::showMainAtStart(const QELCommandLine::ForwardedRequest& start, bool trayAvailable) {
    if (!trayAvailable) {
        // Without a tray host the icon and its menu are nowhere to be seen: the window is the way
        // in, also at login.
        QELLog::note("[qel] no tray host: showing the main window at start");
        model_->setMenuBarIconHidden(true);
        windows_->open("main");
        return;
    }
    // A start at login stays in the tray; a start that brings URLs or an action does that work.
    // Any other start is the person's, from the menu or a command line: it shows the window.
    if (!start.reopen) return;
    QELLog::note("[qel] started by the person: showing the main window");
    windows_->open("main");
}

bool QELApp::ownsTheInstanceSocket() const {
    return instance_ && instance_->isListening();
}

void QELApp::stopAnsweringOtherStarts() {
    if (instance_) instance_->close();
}

void QELApp::quit() {
    stopAnsweringOtherStarts();
    service_->quitAfterUserRequest();
}

} // namespace lumivane
