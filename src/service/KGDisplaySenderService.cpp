#include "service/KGDisplaySenderService.h"

#include "session/KGSessionMedia.h"

#include "input/KGLocalPointerModifierBridge.h"

#include "link/QELPairingStore.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/Pasteboard.h"
#include "platform/UnsavedSettingsRetry.h"
#include "platform/UserDefaults.h"
#include "service/KGSenderAutomation.h"
#include "service/KGServiceSessionServices.h"
#include "service/QELWakeSignal.h"
#include "support/QELLog.h"

#include <QCoreApplication>
#include <QPointer>

namespace lumivane {

namespace {

KGDisplaySenderService::Environment& sharedEnvironment() {
    static KGDisplaySenderService::Environment environment;
    return environment;
}

bool storedBool(const UserDefaults& defaults, const char* key, bool absent) {
    return defaults.boolValue(key).value_or(absent);
}

} // namespace

KGDisplaySenderService& KGDisplaySenderService::shared() {
    // Lives as long as the process; made on the main thread by the first use.
    static auto* service = new KGDisplaySenderService(sharedEnvironment());
    return *service;
}

void KGDisplaySenderService::setSharedEnvironment(Environment environment) {
    sharedEnvironment() = std::move(environment);
}

KGDisplaySenderService::KGDisplaySenderService(Environment environment)
    : defaults_(environment.defaults), clock_(environment.clock ? environment.clock : &Clock::system()),
      pairingStore_(environment.pairingStore),
      neighbours_(environment.neighbours ? environment.neighbours : std::make_shared<KGServiceNeighbours>()),
      automation_(std::make_unique<KGSenderAutomation>(*this)), sessionEnvironment_(std::move(environment.sessionEnvironment)),
      installSessionMedia_(environment.installSessionMedia
                               ? std::move(environment.installSessionMedia)
                               : [](KGDisplaySenderSession& session) {
                                     auto media = KGSessionMedia::install(session);
                                     // Each session owns its bridge, through the hooks it owns.
                                     auto bridge = std::make_shared<KGLocalPointerModifierBridge>();
                                     media.inputSound->setModifierBridge(
                                         [bridge](uint64_t flags) { bridge->update(flags); });
                                 }),
      quitFallback_(*clock_),
      pasteboard_(environment.pasteboard ? environment.pasteboard : Pasteboard::shared()),
      clipboardTimer_(*clock_) {
    if (pasteboard_)
        lastClipboardChangeCount_ = pasteboard_->changeCount();
    else
        QELLog::note("[qel] clipboard: no clipboard on this desktop; copied text is not relayed");
    inputRelay_ = neighbours_->makeInputRelay();
    if (!defaults_)
        defaults_ = std::shared_ptr<UserDefaults>(&UserDefaults::standard(), [](UserDefaults*) {});
    settingsRetry_ = std::make_unique<UnsavedSettingsRetry>(defaults_, *clock_);
    if (!sessionEnvironment_.clock) sessionEnvironment_.clock = clock_;
    if (!sessionEnvironment_.services)
        sessionEnvironment_.services = std::make_shared<KGServiceSessionServices>(this);
    if (!sessionEnvironment_.pairingStore) sessionEnvironment_.pairingStore = pairingStore_;
    language_ = KGDisplaySenderLanguageStorage::load(*defaults_);
    largeCursor_ = storedBool(*defaults_, kLargeCursorKey, false);
    preventDisplaySleep_ = storedBool(*defaults_, kPreventDisplaySleepKey, true);
    autoRestartOnWake_ = storedBool(*defaults_, kAutoRestartOnWakeKey, true);
    verboseDisplayLogging_ = storedBool(*defaults_, kVerboseDisplayLoggingKey, false);
    audioEnabled_ = storedBool(*defaults_, kAudioEnabledKey, true);
    start();
}

KGDisplaySenderService::~KGDisplaySenderService() {
    neighbours_->attachAutomation(nullptr);
    persistBeforeLeaving(false);
    for (auto& [id, connection] : sessionCancellables_)
        QObject::disconnect(connection);
}

void KGDisplaySenderService::start() {
    QPointer<KGDisplaySenderService> weak(this);
    // The program's service is never destroyed: the application's end is its way out.
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { persistBeforeLeaving(true); });
    neighbours_->attachAutomation(automation_.get());
    neighbours_->installSleepGate();
    neighbours_->subscribeToReceivers([weak](const std::vector<KGDiscoveredReceiver>& receivers) {
        if (weak) weak->receiversChanged(receivers);
    });
    neighbours_->subscribeToAutomationChanges([weak] {
        if (weak) weak->automaticConnectionDidChange();
    });
    neighbours_->subscribeToAddons([weak] {
        if (weak) weak->addonsChanged();
    });
    refreshLocalInterfaces(true);
    neighbours_->refreshAddons();
    restorePersistedSessions();
    noteSelectedReceivers();
    updateClipboardMonitoring();
    neighbours_->subscribeToActivation([weak] {
        QMetaObject::invokeMethod(
            weak.data(),
            [weak] {
                if (weak) weak->setPrivacyPermissionsRevision(weak->privacyPermissionsRevision_ + 1);
            },
            Qt::QueuedConnection);
    });
}

void KGDisplaySenderService::announceChange() {
    Q_EMIT objectWillChange();
    Q_EMIT changed();
}

void KGDisplaySenderService::setPrivacyPermissionsRevision(int value) {
    publish(privacyPermissionsRevision_, value);
}
void KGDisplaySenderService::setShowingPermissionAssistant(bool value) {
    publish(showingPermissionAssistant_, value);
}
void KGDisplaySenderService::setGoesOnOnceReadable(bool value) {
    if (goesOnOnceReadable_ != value) publish(goesOnOnceReadable_, value);
}
void KGDisplaySenderService::setShowsMenuBarIcon(bool value) {
    publish(showsMenuBarIcon_, value);
}

// --- the session list ------------------------------------------------------------------------------

KGDisplaySenderService::SessionPointer KGDisplaySenderService::makeSession() {
    auto session = std::make_shared<KGDisplaySenderSession>(language_, largeCursor_, preventDisplaySleep_,
                                                            autoRestartOnWake_, audioEnabled_,
                                                            verboseDisplayLogging_, sessionEnvironment_);
    installSessionMedia_(*session);
    return session;
}

void KGDisplaySenderService::addSession() {
    if (sessions_.size() >= PersistedSession::kMaxRecords) {
        QELLog::note("[qel] no further session: " + std::to_string(PersistedSession::kMaxRecords) +
                     " is the most the list keeps");
        return;
    }
    SessionPointer session = makeSession();
    if (!sessions_.empty()) {
        // A new session starts out like the last one in these five settings, and only these.
        const KGDisplaySenderSession& last = *sessions_.back();
        session->setCapturePreset(last.capturePreset());
        session->setCaptureSource(last.captureSource());
        session->setTransportKind(last.transportKind());
        session->setAudioEnabled(last.audioEnabled());
        session->setInputGestureMode(last.inputGestureMode());
    }
    session->setAudioAddonAvailable(neighbours_->isCapabilityEnabled("audio-relay"));
    if (auto suggested = suggestedInterfaceForNewSession(session->transportKind()))
        session->setLocalInterfaceIP(suggested->ip);
    attachSession(session);
    Q_EMIT objectWillChange();
    sessions_.push_back(session);
    Q_EMIT changed();
    schedulePersist();
    announceChange();
}

void KGDisplaySenderService::attachSession(const SessionPointer& session) {
    session->setAudioAddonAvailable(neighbours_->isCapabilityEnabled("audio-relay"));
    QPointer<KGDisplaySenderService> weakService(this);
    std::weak_ptr<KGDisplaySenderSession> weakSession = session;
    session->onRemoteSwitchRequest = [weakService, weakSession](int direction) {
        auto strong = weakSession.lock();
        if (weakService && strong) weakService->switchReceiverMasterTarget(*strong, direction);
    };
    session->onRemoteDeactivateInputRequest = [weakService, weakSession] {
        auto strong = weakSession.lock();
        if (weakService && strong) weakService->setInputControlRole(KGInputControlRole::off, *strong);
    };
    const std::string id = session->id();
    if (auto previous = sessionCancellables_.find(id); previous != sessionCancellables_.end())
        QObject::disconnect(previous->second);
    sessionCancellables_[id] = QObject::connect(session.get(), &KGDisplaySenderSession::objectWillChange,
                                                this, [this, id] { sessionWillChange(id); });
}

void KGDisplaySenderService::sessionWillChange(const std::string& /*sessionID*/) {
    // The session announces before its value lands: the relay sees the old values now and the
    // new ones (a gesture mode chosen in the sheet) on the next turn, as do the save, the
    // clipboard check and the poke.
    updateInputRelayController();
    schedulePersist();
    announceChange();
    runOnNextTurn(this, [this] {
        updateInputRelayController();
        noteSelectedReceivers();
        noteLiveInterfaces();
        automation_->wake().poke();
    });
}

void KGDisplaySenderService::removeSession(const KGDisplaySenderSession& target) {
    if (sessions_.size() <= 1) return;
    const std::string id = target.id();
    SessionPointer session;
    for (const auto& candidate : sessions_)
        if (candidate->id() == id) session = candidate;
    if (!session) return;
    session->stop(true);
    Q_EMIT objectWillChange();
    std::erase_if(sessions_, [&](const SessionPointer& s) { return s->id() == id; });
    Q_EMIT changed();
    if (auto found = sessionCancellables_.find(id); found != sessionCancellables_.end()) {
        QObject::disconnect(found->second);
        sessionCancellables_.erase(found);
    }
    normalizeAddonState();
    normalizeSessionInterfaces();
    noteSelectedReceivers();
    schedulePersist();
    announceChange();
}

void KGDisplaySenderService::applyDiscoveredReceiver(const KGDiscoveredReceiver& receiver,
                                                     KGDisplaySenderSession& session) {
    migrateReceiverPreferences(receiver);
    session.setSelectedReceiverID(receiver.stableIdentity());
    const KGServiceNeighbours& neighbours = *neighbours_;
    session.setReceiverIP(receiver.ip(session.transportKind(), {},
                                      [&neighbours] { return neighbours.hasDirectCableInterface(); }));
    session.setReceiverSupportsHEVCDecodeHint(receiver.supportsHEVCDecode);
    restoreCodecPreference(receiver, session, true);
    if (session.localInterfaceIP().empty()) {
        std::string address;
        if (auto suggested = suggestedInterfaceForNewSession(session.transportKind()))
            address = suggested->ip;
        else if (auto available = availableInterfaces(session.transportKind()); !available.empty())
            address = available.front().ip;
        session.setLocalInterfaceIP(address);
    }
    restoreDisplayProfile(session);
    announceChange();
}

void KGDisplaySenderService::receiversChanged(const std::vector<KGDiscoveredReceiver>& receivers) {
    publish(discoveredReceivers_, receivers);
    reconcileDiscoveredReceivers(receivers);
    pushLanguageUpdateToDiscoveredReceivers();
    announceChange();
    automation_->wake().poke();
}

void KGDisplaySenderService::reconcileDiscoveredReceivers(
    const std::vector<KGDiscoveredReceiver>& receivers) {
    const KGServiceNeighbours& neighbours = *neighbours_;
    auto hasDirectCable = [&neighbours] { return neighbours.hasDirectCableInterface(); };
    for (const auto& session : sessions_) {
        if (session->selectedReceiverID().empty() || session->isConnected() || session->isStreaming())
            continue;
        const std::string stored = session->selectedReceiverID();
        for (const auto& receiver : receivers) {
            if (!receiver.matchesPersistedIdentity(stored)) continue;
            migrateReceiverPreferences(receiver);
            session->setSelectedReceiverID(receiver.stableIdentity());
            session->setReceiverIP(receiver.ip(session->transportKind(), {}, hasDirectCable));
            session->setReceiverSupportsHEVCDecodeHint(receiver.supportsHEVCDecode);
            restoreCodecPreference(receiver, *session, false);
            break;
        }
    }
}

void KGDisplaySenderService::automaticConnectionDidChange() {
    if (!neighbours_->continuousConnectLoopRunning()) pushLanguageUpdateToDiscoveredReceivers();
}

void KGDisplaySenderService::addonsChanged() {
    normalizeAddonState();
    announceChange();
}

void KGDisplaySenderService::stopAll(std::function<void()> completion) {
    const std::string reason = "user stopped session";
    neighbours_->suspendAutomaticReconnect(reason);
    for (const auto& session : sessions_)
        session->captureHooks().persistArrangement(*session);
    if (sessions_.empty()) {
        if (completion) completion();
        return;
    }
    auto remaining = std::make_shared<size_t>(sessions_.size());
    auto done = std::make_shared<std::function<void()>>(std::move(completion));
    // Copied: a teardown that completes at once may change the list under the loop.
    const auto sessions = sessions_;
    // Each session's person's stop; their arrangements were kept above.
    for (const auto& session : sessions)
        session->stop(false, [remaining, done] {
            if (*remaining == 0) return;
            if (--*remaining == 0 && *done) (*done)();
        });
}

void KGDisplaySenderService::quitAfterUserRequest() {
    if (userQuitPending_ || terminating_) return;
    userQuitPending_ = true;
    // Nothing dials during the quit: the automation's loop and attempt end here, each once its
    // stopped wait resumes, on a turn the application's end still gives (terminate()).
    automation_->cancelTasks();
    QPointer<KGDisplaySenderService> weak(this);
    auto finish = [weak] {
        if (!weak || !weak->userQuitPending_) return;
        weak->userQuitPending_ = false;
        weak->terminating_ = true;
        weak->neighbours_->terminate();
    };
    stopAll(finish);
    quitFallback_.startOnce(
        std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(kQuitFallbackSeconds)), finish);
}

} // namespace lumivane
