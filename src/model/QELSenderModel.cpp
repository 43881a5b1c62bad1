#include "model/QELSenderModel.h"
#include "model/QELDurations.h"
#include "model/QELLocalAudioMute.h"
#include "model/QELScreenSharingWatch.h"

#include "link/QELPairingStore.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/Permissions.h"
#include "platform/PowerEvents.h"
#include "platform/SerialQueue.h"
#include "platform/SystemSettings.h"
#include "platform/UserDefaultsStores.h"
#include "service/KGDisplaySenderService.h"
#include "service/KGSenderAutomation.h"
#include "support/QELLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include <qcoro/qcorotask.h>

namespace lumivane {

namespace {

QCoro::Task<> wakeFollowUp(QPointer<QELSenderModel> model, Clock& clock, std::function<void()> resume) {
    co_await sleepOn(clock, nanosecondsOf(QELSenderModel::kWakeFollowUpSeconds));
    if (model) resume();
}

} // namespace

QELSenderModel::QELSenderModel(KGDisplaySenderService* service, std::shared_ptr<UserDefaults> defaults,
                               Environment environment)
    : clock_(environment.clock ? environment.clock : &Clock::system()),
      permissions_(environment.permissions ? environment.permissions : Permissions::shared()),
      powerEvents_(environment.powerEvents ? environment.powerEvents : PowerEvents::shared()),
      ipv4Interfaces_(environment.ipv4Interfaces ? environment.ipv4Interfaces
                                                 : KGConnectionDiagnostics::currentIPv4Interfaces),
      cableBridgeIPv6Interfaces_(environment.cableBridgeIPv6Interfaces
                                     ? environment.cableBridgeIPv6Interfaces
                                     : KGConnectionDiagnostics::currentCableBridgeIPv6Interfaces),
      hooks_(std::move(environment.hooks)), handOwnURL_(std::move(environment.handOwnURL)),
      pairingStore_(std::move(environment.pairingStore)), service_(service),
      defaults_(defaults ? std::move(defaults)
                         : std::shared_ptr<UserDefaults>(&UserDefaults::standard(), [](UserDefaults*) {})),
      usbOnlyRecheck_(*clock_), ownDesktopRecheck_(*clock_), noticeTimer_(*clock_), codeTimer_(*clock_),
      lockTimer_(*clock_) {
    installOwnHooks();
    // 1. Initial values.
    flow_.createdAt = uptime();
    cable_.headlessArmedUntil = flow_.createdAt + kHeadlessArmedSeconds;
    // 2. The stored choices.
    const auto choices = QELStoredChoices::read(*defaults_);
    choices_.autoConnect = choices.autoConnect;
    choices_.displayMode = choices.displayMode;
    choices_.soundOnlyOnIMac = choices.soundOnlyOnIMac;
    choices_.setupFinished = choices.setupFinished;
    choices_.inputRole = choices.inputRole;
    // 3–8. What this computer offers, and the one-time repairs.
    if (hooks_.launchAtLoginUnavailable) loginItem_.unavailable = hooks_.launchAtLoginUnavailable();
    if (hooks_.hasBuiltInScreen) readiness_.hasBuiltInScreen = hooks_.hasBuiltInScreen();
    localMute().restoreAfterCrash();
    refreshLaunchAtLogin();
    resetNetworkLinkOnce();
    migratePicturesOnce();
    makeScreenSharingWatch();
    QPointer<QELSenderModel> weak(this);
    if (service_)
        service_->automation().setConnectURLHandler([weak](const KGSenderAutomation::Params& params) {
            if (!weak || !weak->hooks_.handleConnectURL) return false;
            return weak->hooks_.handleConnectURL(params);
        });
    // 9–10.
    notices_.language = language();
    subscribe();
    observeSessions();
    refresh();
}

QELSenderModel::QELSenderModel(KGDisplaySenderService* service, std::shared_ptr<UserDefaults> defaults)
    : QELSenderModel(service, std::move(defaults), Environment()) {}

QELSenderModel::QELSenderModel(const Preview& preview) : QELSenderModel(preview, Environment()) {}

QELSenderModel::QELSenderModel(const Preview& preview, Environment environment)
    : clock_(environment.clock ? environment.clock : &Clock::system()),
      permissions_(environment.permissions ? environment.permissions : Permissions::shared()),
      hooks_(std::move(environment.hooks)), handOwnURL_(std::move(environment.handOwnURL)),
      pairingStore_(std::move(environment.pairingStore)), defaults_(std::make_shared<MemoryUserDefaults>()),
      usbOnlyRecheck_(*clock_), ownDesktopRecheck_(*clock_), noticeTimer_(*clock_), codeTimer_(*clock_),
      lockTimer_(*clock_) {
    installOwnHooks();
    flow_.createdAt = uptime();
    cable_.headlessArmedUntil = flow_.createdAt + kHeadlessArmedSeconds;
    showPreview(preview);
}

void QELSenderModel::showPreview(const Preview& preview) {
    phase_ = preview.phase;
    notices_.firstConnection = preview.firstConnection;
    choices_.inputRole = preview.inputRole;
    pairing_.codeNote = preview.codeNote;
    pairing_.lockEnd = preview.lockEnd;
    pairing_.forgetFailure = preview.forgetFailure;
    readiness_.hasBuiltInScreen = preview.builtInScreen;
    choices_.autoConnect = preview.autoConnect;
    flow_.goesOnOnceReadable = preview.goesOnOnceReadable;
    pairing_.paired = preview.paired;
    preview_.security = preview.security;
    choices_.displayMode = QELDisplayMode::extended;
    choices_.soundOnlyOnIMac = true;
    choices_.setupFinished = true;
    notices_.reconnectNotice = preview.reconnectNotice;
    flow_.overNetwork = preview.overNetwork;
    notices_.viewedWithScreenSharing = preview.viewedWithScreenSharing;
    preview_.displayReach = preview.displayReach;
    preview_.receiverInputRefused = preview.receiverInputRefused;
    preview_.settingsSetAsideAs = preview.settingsSetAsideAs;
    notices_.menuBarIconHidden = preview.menuBarIconHidden;
    loginItem_.enabled = preview.launchAtLogin;
    loginItem_.needsApproval = preview.launchAtLoginNeedsApproval;
    loginItem_.unavailable = preview.launchAtLoginUnavailable;
    readiness_.sharing = preview.sharingState;
    pictures_.lastPanelWidth = preview.lastPanelWidth;
    Q_EMIT changed();
}

VirtualDisplayReach QELSenderModel::displayReach() const {
    if (preview_.displayReach) return *preview_.displayReach;
    return DisplaySystem::current()->virtualDisplayReach();
}

bool QELSenderModel::receiverInputRefusedHere() const {
    if (choices_.inputRole != QELInputRole::iMacControlsMac) return false;
    return service_ ? !permissions_->granted(Permissions::Kind::accessibility)
                    : preview_.receiverInputRefused;
}

QELSenderModel::~QELSenderModel() {
    sharingAbandoned_->store(true);
    if (automationToken_ && service_) service_->automation().removeObserver(automationToken_);
    if (powerToken_ && powerEvents_) powerEvents_->removeObserver(powerToken_);
    for (auto& connection : cancellables_)
        QObject::disconnect(connection);
    for (auto& connection : sessionCancellables_)
        QObject::disconnect(connection);
}

void QELSenderModel::subscribe() {
    QPointer<QELSenderModel> weak(this);
    if (service_) {
        // At once, so that windows retitle with the change.
        cancellables_.push_back(
            QObject::connect(service_, &KGDisplaySenderService::changed, this, [this] { followLanguage(); }));
        cancellables_.push_back(QObject::connect(
            service_, &KGDisplaySenderService::changed, this,
            [this] {
                observeSessions();
                refreshSoon();
            },
            Qt::QueuedConnection));
    }
    if (service_)
        automationToken_ = service_->automation().observeAutomaticConnectionChanges([weak] {
            if (weak)
                QMetaObject::invokeMethod(
                    weak, [weak] { weak->refreshSoon(); }, Qt::QueuedConnection);
        });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        cancellables_.push_back(QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                                                 [this](Qt::ApplicationState state) {
                                                     if (state == Qt::ApplicationActive)
                                                         applicationDidBecomeActive();
                                                 }));
    }
    if (auto* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        cancellables_.push_back(QObject::connect(app, &QCoreApplication::aboutToQuit, this,
                                                 [this] { localMute().releaseAndWait(); }));
    }
    // A permission the desktop answers late (GNOME's compositor is asked without waiting): every view
    // of it reads the answer again once it is known, and a connection that waited for the screen
    // (refused at launch, suspended at the capture's start, or a capture the compositor left
    // unanswered) goes on by itself.
    if (service_)
        permissionChanges_ = permissions_->observeChanges([weak] {
            if (!weak) return;
            const bool refused = !weak->readiness_.screenRecordingAllowed;
            if (weak->hasScreenRecording(true) && refused) weak->screenBecameReadable();
            weak->refreshSoon();
            Q_EMIT weak->changed();
        });
    if (powerEvents_) {
        powerToken_ = powerEvents_->addObserver([weak](PowerEvents::Event event) {
            runOnMain([weak, event] {
                if (weak) weak->powerEvent(static_cast<int>(event));
            });
        });
    }
}

bool QELSenderModel::eventFilter(QObject* watched, QEvent* event) {
    // Qt tells every widget inside an activated window too: only a window or a top-level widget
    // counts, so one activation is one refresh.
    if (event->type() == QEvent::WindowActivate && (watched->isWindowType() || !watched->parent()))
        applicationDidBecomeActive();
    return QObject::eventFilter(watched, event);
}

void QELSenderModel::powerEvent(int event) {
    switch (static_cast<PowerEvents::Event>(event)) {
    case PowerEvents::Event::willSleep:
        wake_.asleep = true;
        break;
    case PowerEvents::Event::didWake:
        didWake();
        break;
    default:
        break;
    }
}

void QELSenderModel::applicationDidBecomeActive() {
    if (service_) service_->setPrivacyPermissionsRevision(service_->privacyPermissionsRevision() + 1);
    hasScreenRecording(true);
    refresh();
    refreshLaunchAtLogin();
}

void QELSenderModel::observeSessions() {
    for (auto& connection : sessionCancellables_)
        QObject::disconnect(connection);
    sessionCancellables_.clear();
    if (!service_) return;
    for (const auto& session : service_->sessions())
        sessionCancellables_.push_back(QObject::connect(
            session.get(), &KGDisplaySenderSession::changed, this, [this] { refreshSoon(); },
            Qt::QueuedConnection));
    // At once: a start asked for right after the stop (a new choice) clears what it sets.
    if (auto* first = session())
        sessionCancellables_.push_back(QObject::connect(first, &KGDisplaySenderSession::stoppedByPerson, this,
                                                        [this] { followPersonsStop(); }));
}

void QELSenderModel::refreshSoon() {
    runOnNextTurn(this, refreshPending_, [this] { refresh(); });
}

void QELSenderModel::didWake() {
    wake_.asleep = false;
    wake_.awokeAt = clock_->wall();
    if (hooks_.resumeIfDue) hooks_.resumeIfDue("wake");
    wakeFollowUp(QPointer<QELSenderModel>(this), *clock_, [this] {
        if (hooks_.resumeIfDue) hooks_.resumeIfDue("wake");
    });
}

void QELSenderModel::refreshLaunchAtLogin() {
    if (!hooks_.readLaunchAtLogin) return;
    const auto [enabled, needsApproval] = hooks_.readLaunchAtLogin();
    publish(loginItem_.enabled, enabled);
    publish(loginItem_.needsApproval, needsApproval);
}

void QELSenderModel::openLoginItemsSettings() {
    SystemSettings::shared()->openURL(kLoginItemsSettingsURL);
}

void QELSenderModel::openDisplaySettings() {
    SystemSettings::shared()->openURL(kDisplaysSettingsURL);
}

KGDisplaySenderSession* QELSenderModel::session() const {
    if (!service_ || service_->sessions().empty()) return nullptr;
    return service_->sessions().front().get();
}

QELStrings QELSenderModel::strings() const {
    return QELStrings(service_ && service_->language() == KGDisplaySenderLanguage::chinese)
        .in(desktopPlaces());
}

std::string QELSenderModel::statusLine() const {
    const auto texts = strings();
    return notices_.reconnectNotice ? texts.reconnectingToApply() : texts.status(phase_);
}

void QELSenderModel::installOwnHooks() {
    // Each hook runs the model's own feature unless the environment brought its own.
    auto fill = [](auto& hook, auto own) {
        if (!hook) hook = std::move(own);
    };
    QPointer<QELSenderModel> weak(this);
    fill(hooks_.handleConnectURL, [weak](const std::map<std::string, std::string>& params) {
        return weak && weak->handleConnectURL(params);
    });
    fill(hooks_.followPairing, [weak](const QELSecurityState& state) {
        if (weak) weak->followPairing(state);
    });
    fill(hooks_.rememberedPicture, [weak](const std::string& key) -> std::optional<KGDisplayCapturePreset> {
        return weak ? weak->rememberedPicture(key) : std::nullopt;
    });
    fill(hooks_.defaultPicture, [weak]() -> std::optional<KGDisplayCapturePreset> {
        return weak ? weak->defaultPicture() : std::nullopt;
    });
    fill(hooks_.reconnectIfShowing, [weak](const std::string& reason, std::function<void()> change) {
        if (weak) weak->reconnectIfShowing(reason, change);
    });
    fill(hooks_.setAddon, [weak](const std::string& capability, bool on) {
        if (auto known = fromRawValue<KGAddonCapability>(capability); weak && known)
            weak->setAddon(*known, on);
    });
    fill(hooks_.resumeIfDue, [weak](const std::string& reason) {
        if (weak) weak->resumeIfDue(reason);
    });
    installFeatureHooks();
}

QELPairingStore& QELSenderModel::pairingStore() const {
    return pairingStore_ ? *pairingStore_ : *QELPairingStore::shared();
}

double QELSenderModel::uptime() const {
    return clock_->uptimeSeconds();
}

bool QELSenderModel::capabilityEnabled(const char* capability) const {
    return service_ && service_->neighbours().isCapabilityEnabled(capability);
}

} // namespace lumivane
