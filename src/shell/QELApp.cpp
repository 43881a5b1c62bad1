#include "shell/QELApp.h"

#include "console/KGDisplaySenderContentView.h"
#include "model/QELBrightness.h"
#include "model/QELSenderModel.h"
#include "platform/ServiceBrowser.h"
#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "service/KGAutomatedNeighbours.h"
#include "service/KGDisplaySenderService.h"
#include "service/KGSenderAutomation.h"
#include "shell/QELEngineSettings.h"
#include "shell/QELIntake.h"
#include "shell/QELLaunch.h"
#include "shell/QELMainThreadWatch.h"
#include "shell/QELPhaseGrabs.h"
#include "shell/QELSceneContents.h"
#include "shell/QELScenes.h"
#include "shell/QELShellHooks.h"
#include "shell/QELWindows.h"
#include "shell/UpdateCheck.h"
#include "support/KGInputDebugLog.h"
#include "support/QELLog.h"
#include "support/QELLogFile.h"
#include "ui/settings/QELSettingsView.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>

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
    QELLogFile::copySystemLogLines();
    QPointer<QELApp> weak(this);
    instance_ = std::make_unique<QELInstanceServer>([weak](const QELCommandLine::ForwardedRequest& request) {
        if (weak) weak->handle(request);
    });
    // A request that arrives once quitting has begun is left unanswered: its start takes over.
    instance_->setQuitting([weak] { return weak && weak->service_ && weak->service_->userQuitPending(); });
    instance_->listen(claim);
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &QELApp::stopAnsweringOtherStarts);

    KGInputDebugLog::removeOldFormat();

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
    updates_ = std::make_unique<UpdateCheck>(standardDefaults());

    scenes_ = std::make_unique<QELScenes>(
        [weak] {
            return weak && weak->service_ ? weak->service_->language() : KGDisplaySenderLanguage::english;
        },
        [weak] {
            if (weak) weak->quit();
        });
    connect(service_, &KGDisplaySenderService::changed, scenes_.get(), &QELScenes::retitle);
    // The main and About windows' contents are the scene contents'; the console's and the
    // settings' are made here.
    contents_ = std::make_unique<QELSceneContents>(
        *model_, *scenes_, [weak](const std::string& id, const QELStrings& strings) -> QWidget* {
            if (!weak) return nullptr;
            if (id == "advanced")
                return new KGDisplaySenderContentView(*weak->service_, [weak] {
                    if (weak) weak->scenes_->open("settings");
                });
            if (id == "settings") return weak->makeSettings(strings);
            return nullptr;
        });
    auto& windows = QELWindows::shared();
    windows.openAtStart = [weak](const std::string& id) {
        if (weak) weak->scenes_->open(id);
    };
    phaseGrabs_ = QELPhaseGrabs::fromEnvironment(*model_);
    connect(scenes_.get(), &QELScenes::mainShown, this, [weak] {
        if (!weak) return;
        if (weak->phaseGrabs_) weak->phaseGrabs_->mainShown();
        weak->handOverWindowActions();
        QELLaunch::shared().runIfDue();
    });
    connect(&windows, &QELWindows::showSettingsWindow, scenes_.get(), [weak] {
        if (weak) weak->scenes_->open("settings");
    });

    QELShellHooks::makeStatusMenu(*model_, *updates_);
    showMainWithoutTray();
    QELShellHooks::setIntentModel(*model_);
    QELLaunch::shared().setWork([model = model_.get()] { model->resumeAfterLaunch(); });
    QELShellHooks::startBrightness();
    KGSenderAutomation::handleLaunchArguments(arguments);
    // URLs this start was opened with go where other starts' URLs go.
    for (const auto& url : QELCommandLine::urlArguments(arguments))
        deliver(url);
}

QELApp::~QELApp() = default;

QWidget* QELApp::makeSettings(const QELStrings& strings) {
    QPointer<QELApp> weak(this);
    QELSettingsView::Parts parts;
    parts.brightness = &QELBrightness::shared();
    parts.about = QELAboutView::Sources::standard();
    parts.advanced.openConsole = [weak] {
        if (weak) weak->scenes_->open("advanced"); // brings the program to the front
    };
    // The settings hand over the same window actions the main window does, whenever they show.
    parts.shown = [weak] {
        if (weak) weak->handOverWindowActions();
    };
    return new QELSettingsView(*model_, strings, QELSettingsNavigation::shared(), std::move(parts));
}

void QELApp::handOverWindowActions() {
    QPointer<QELApp> weak(this);
    QELWindows::shared().openWindow = [weak](const std::string& id) {
        if (weak) weak->scenes_->open(id);
    };
    QELWindows::shared().openSettings = [weak] {
        if (weak) weak->scenes_->open("settings");
    };
}

void QELApp::handle(const QELCommandLine::ForwardedRequest& request) {
    for (const auto& url : request.urls)
        deliver(url);
    if (request.reopen) reopen();
}

void QELApp::deliver(const std::string& url) {
    QELIntake::deliver(url);
}

void QELApp::reopen() {
    QELIntake::reopen([this] { scenes_->open("main"); });
}

void QELApp::showMainWithoutTray() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) return;
    // Without a tray host the icon and its menu are nowhere to be seen: the window is the way in.
    QELLog::note("[qel] no tray host: showing the main window at start");
    model_->setMenuBarIconHidden(true);
    scenes_->open("main");
}

void QELApp::stopAnsweringOtherStarts() {
    if (instance_) instance_->close();
}

void QELApp::quit() {
    stopAnsweringOtherStarts();
    service_->quitAfterUserRequest();
}

} // namespace lumivane
