#include "session/KGDisplaySenderSession.h"

#include "link/QELHeartbeat.h"
#include "link/QELPairingStore.h"
#include "platform/PowerEvents.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "session/KGSessionServices.h"
#include "support/KGLocalizationStore.h"
#include "support/QELLog.h"

#include <QUuid>

#include <mutex>

namespace lumivane {

namespace {
std::mutex& defaultEnvironmentLock() {
    static std::mutex lock;
    return lock;
}
KGDisplaySenderSession::Environment& defaultEnvironmentStorage() {
    static KGDisplaySenderSession::Environment environment;
    return environment;
}

KGDisplaySenderSession::Environment resolved(KGDisplaySenderSession::Environment environment) {
    if (!environment.clock) environment.clock = &Clock::system();
    if (!environment.services) environment.services = KGSessionServices::shared();
    if (!environment.pairingStore) environment.pairingStore = QELPairingStore::shared();
    if (!environment.powerEvents) environment.powerEvents = PowerEvents::shared();
    return environment;
}

KGDisplaySenderSession::Environment defaultEnvironment() {
    std::lock_guard guard(defaultEnvironmentLock());
    return defaultEnvironmentStorage();
}
} // namespace

void KGDisplaySenderSession::setDefaultEnvironment(Environment environment) {
    std::lock_guard guard(defaultEnvironmentLock());
    defaultEnvironmentStorage() = std::move(environment);
}

KGDisplaySenderSession::KGDisplaySenderSession(KGDisplaySenderLanguage language, bool largeCursor,
                                               bool preventDisplaySleep, bool autoRestartOnWake,
                                               bool audioEnabled, bool verboseDisplayLogging)
    : KGDisplaySenderSession(language, largeCursor, preventDisplaySleep, autoRestartOnWake, audioEnabled,
                             verboseDisplayLogging, defaultEnvironment()) {}

KGDisplaySenderSession::KGDisplaySenderSession(KGDisplaySenderLanguage language, bool largeCursor,
                                               bool preventDisplaySleep, bool autoRestartOnWake,
                                               bool audioEnabled, bool verboseDisplayLogging,
                                               Environment environment)
    : clock_(nullptr), receiverPort_(environment.receiverPort), language_(language),
      qelHelloTimeout_(environment.clock ? *environment.clock : Clock::system()),
      connectTimeoutWorkItem_(environment.clock ? *environment.clock : Clock::system()),
      routeLossWorkItem_(environment.clock ? *environment.clock : Clock::system()),
      fpsTimer_(environment.clock ? *environment.clock : Clock::system()),
      verboseLoggingTimer_(environment.clock ? *environment.clock : Clock::system()) {
    Environment env = resolved(std::move(environment));
    clock_ = env.clock;
    services_ = std::move(env.services);
    pairingStore_ = std::move(env.pairingStore);
    powerEvents_ = std::move(env.powerEvents);
    captureHooks_ = std::make_shared<KGSessionCaptureHooks>();

    id_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    receiverIP_ = UserDefaults::standard().string(kReceiverIPKey).value_or("");
    if (receiverIP_.size() > kMaxStoredOutsideText) receiverIP_.clear(); // no address is that long
    liveMetrics_ = std::make_unique<KGSessionLiveMetrics>();
    connectionQueue_ = std::make_shared<SerialQueue>("qv.kgmonitor.sender.connection", *clock_);

    statusText_ = text("sender.status.ready");
    receiverPanelText_ = text("sender.waiting_receiver_profile");
    virtualDisplayText_ = text("sender.virtual_display_not_created");
    captureDisplayText_ = text("sender.capture_display.na");
    displayStateText_ = text("sender.display_state.na");

    largeCursor_ = largeCursor;
    preventDisplaySleep_ = preventDisplaySleep;
    autoRestartOnWake_ = autoRestartOnWake;
    audioEnabled_.store(audioEnabled);
    verboseDisplayLogging_ = verboseDisplayLogging;
    refreshStreamSummary();

    registerWakeObservers();
    if (verboseDisplayLogging_) startVerboseLoggingTimer();
}

KGDisplaySenderSession::~KGDisplaySenderSession() {
    // The release path only unregisters; the service stops a session before it drops it.
    for (int token : wakeObservers_)
        powerEvents_->removeObserver(token);
    // A receive under way holds the connection until it completes: released without a stop, the
    // session ends its connection here, or it would stay open until the receiver next sent.
    if (connection_) {
        connection_->setStateUpdateHandler(nullptr);
        connection_->setViabilityUpdateHandler(nullptr);
        connection_->cancel();
    }
    // Callbacks still queued on the connection queue hold the session weakly; running them out
    // here keeps none alive past this object.
    connectionQueue_.reset();
}

void KGDisplaySenderSession::setCaptureHooks(std::shared_ptr<KGSessionCaptureHooks> hooks) {
    captureHooks_ = hooks ? std::move(hooks) : std::make_shared<KGSessionCaptureHooks>();
}

std::string KGDisplaySenderSession::text(const char* key) const {
    return KGLocalizationStore::shared().string(key, language_);
}

double KGDisplaySenderSession::uptime() const {
    return clock_->uptimeSeconds();
}

// --- settings and their observers ---------------------------------------------------------------

void KGDisplaySenderSession::setTransportKind(KGTransportKind value) {
    publish(transportKind_, value);
}

namespace {
// A text the session stores must read back at the next start.
bool storable(const std::string& value, const char* what) {
    if (value.size() <= kMaxStoredOutsideText) return true;
    QELLog::note(std::string("[qel] a ") + what + " of " + std::to_string(value.size()) +
                 " bytes is not taken: at most " + std::to_string(kMaxStoredOutsideText) + " are stored");
    return false;
}
} // namespace

void KGDisplaySenderSession::setLocalInterfaceIP(std::string value) {
    if (!storable(value, "local address")) return;
    publish(localInterfaceIP_, std::move(value));
}

void KGDisplaySenderSession::setSelectedReceiverID(std::string value) {
    if (!storable(value, "receiver identity")) return;
    const bool changed = value != selectedReceiverID_;
    publish(selectedReceiverID_, std::move(value));
    if (selectedReceiverID_.empty()) {
        receiverSupportsHEVCDecodeHint_.reset();
        receiverInputMonitoringTrustedHint_.reset();
        receiverAccessibilityTrustedHint_.reset();
    }
    // An unencrypted allowance belongs to the receiver it was given for.
    if (changed) qelAllowUnencrypted_ = false;
}

void KGDisplaySenderSession::setReceiverIP(std::string value) {
    if (!storable(value, "receiver address")) return;
    const bool changed = value != receiverIP_;
    publish(receiverIP_, std::move(value));
    UserDefaults::standard().setString(kReceiverIPKey, receiverIP_);
    if (changed) {
        receiverSupportsHEVCDecodeHint_.reset();
        receiverInputMonitoringTrustedHint_.reset();
        receiverAccessibilityTrustedHint_.reset();
        qelAllowUnencrypted_ = false;
    }
}

void KGDisplaySenderSession::setAudioEnabled(bool value) {
    Q_EMIT objectWillChange();
    audioEnabled_.store(value);
    Q_EMIT changed();
}

void KGDisplaySenderSession::setBrightness(double value) {
    publish(brightness_, value);
    sendBrightnessUpdate();
}

void KGDisplaySenderSession::setVolume(double value) {
    publish(volume_, value);
    sendVolumeUpdate();
}

void KGDisplaySenderSession::setNightShiftEnabled(bool value) {
    publish(nightShiftEnabled_, value);
    if (!adoptingReportedTweaks_) sendDisplayTweaks();
}

void KGDisplaySenderSession::setTrueToneEnabled(bool value) {
    publish(trueToneEnabled_, value);
    if (!adoptingReportedTweaks_) sendDisplayTweaks();
}

void KGDisplaySenderSession::setReceiverSupportsNightShift(bool value) {
    publish(receiverSupportsNightShift_, value);
}

void KGDisplaySenderSession::setReceiverSupportsTrueTone(bool value) {
    publish(receiverSupportsTrueTone_, value);
}

void KGDisplaySenderSession::setLanguage(KGDisplaySenderLanguage value) {
    publish(language_, value);
    refreshLocalizedText();
    qelSendLanguageUpdate();
}

void KGDisplaySenderSession::setLargeCursor(bool value) {
    publish(largeCursor_, value);
}

void KGDisplaySenderSession::setPreventDisplaySleep(bool value) {
    publish(preventDisplaySleep_, value);
}

void KGDisplaySenderSession::setAutoRestartOnWake(bool value) {
    publish(autoRestartOnWake_, value);
}

void KGDisplaySenderSession::setVerboseDisplayLogging(bool value) {
    publish(verboseDisplayLogging_, value);
    if (value)
        startVerboseLoggingTimer();
    else
        verboseLoggingTimer_.stop();
}

void KGDisplaySenderSession::setMatchRenderToStream(bool value) {
    publish(matchRenderToStream_, value);
}

void KGDisplaySenderSession::setCapturePreset(KGDisplayCapturePreset value) {
    publish(capturePreset_, value);
    if (!isStreaming_) refreshStreamSummary();
}

void KGDisplaySenderSession::setCodecPreference(KGDisplayCodecPreference value) {
    publish(codecPreference_, value);
    if (!isStreaming_) refreshStreamSummary();
}

void KGDisplaySenderSession::setCaptureSource(KGDisplayCaptureSource value) {
    publish(captureSource_, value);
    if (!isStreaming_) refreshStreamSummary();
}

void KGDisplaySenderSession::setInputControlRole(KGInputControlRole value) {
    const KGInputControlRole oldRole = inputControlRole_;
    publish(inputControlRole_, value);
    inputRelayActive_ = value == KGInputControlRole::senderMaster;
    captureHooks_->inputControlRoleChanged(*this, oldRole);
}

void KGDisplaySenderSession::setInputGestureMode(KGInputGestureMode value) {
    publish(inputGestureMode_, value);
}

void KGDisplaySenderSession::setInputBindings(std::vector<KGInputBinding> value) {
    publish(inputBindings_, std::move(value));
}

void KGDisplaySenderSession::setCableTesting(bool value) {
    publish(isCableTesting_, value);
}

void KGDisplaySenderSession::setCableTestResult(std::optional<double> value) {
    publish(cableTestResult_, value);
}

void KGDisplaySenderSession::setStreaming(bool value) {
    publish(isStreaming_, value);
}

void KGDisplaySenderSession::setQelSecurity(QELSecurityState value) {
    publish(qelSecurity_, std::move(value));
}

void KGDisplaySenderSession::setStreamResolutionText(std::string value) {
    publish(streamResolutionText_, std::move(value));
}

void KGDisplaySenderSession::setVirtualDisplayText(std::string value) {
    publish(virtualDisplayText_, std::move(value));
}

void KGDisplaySenderSession::setCaptureDisplayText(std::string value) {
    publish(captureDisplayText_, std::move(value));
}

void KGDisplaySenderSession::setDisplayStateText(std::string value) {
    publish(displayStateText_, std::move(value));
}

std::optional<std::string> KGDisplaySenderSession::shortHostName() const {
    auto receiver = sessionReceiver(services_->discoveredReceivers(), selectedReceiverID_, receiverIP_);
    return receiver ? receiver->shortHostName : std::nullopt;
}

} // namespace lumivane
