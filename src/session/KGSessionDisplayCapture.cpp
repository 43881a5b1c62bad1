// The display and capture hooks of a session: construction, the full stop's parts, and the few
// values the display pieces and the session's timers read.
#include "session/KGSessionDisplayCapture.h"

#include "platform/UnifiedLog.h"
#include "session/KGCaptureStreamRetirement.h"
#include "session/KGDirectDisplayStreamCapture.h"
#include "session/KGDisplayReconfiguration.h"
#include "session/KGDisplaySenderSession.h"
#include "session/KGEncoderProbe.h"
#include "session/KGExtendedArrangementMemory.h"
#include "session/KGScreenCaptureKitCapture.h"
#include "session/KGSessionServices.h"
#include "session/KGVideoPipeline.h"
#include "support/KGLocalizationStore.h"

#include <cstdlib>

namespace lumivane {

std::shared_ptr<KGSessionDisplayCapture> KGSessionDisplayCapture::install(KGDisplaySenderSession& session,
                                                                          Options options) {
    auto hooks = std::make_shared<KGSessionDisplayCapture>(session, std::move(options));
    session.setCaptureHooks(hooks);
    return hooks;
}

namespace {
std::shared_ptr<DisplaySystem> displaysOf(const KGSessionDisplayCapture::Options& options) {
    return options.displays ? options.displays : DisplaySystem::current();
}
} // namespace

KGSessionDisplayCapture::KGSessionDisplayCapture(KGDisplaySenderSession& session, Options options)
    : session_(&session), options_(std::move(options)), displays_(displaysOf(options_)),
      holder_(displays_, session.clock(), options_.modeMemory), firstFrameTimer_(session.clock()),
      captureHealthWatchdog_(session.clock()), qelCapturePathCheck_(session.clock()) {
    if (!options_.power) options_.power = PowerAssertions::shared();
    if (!options_.permissions) options_.permissions = Permissions::shared();
    if (!options_.probe) options_.probe = KGEncoderProbe::probeHardwareEncoderSupport;
    if (!options_.encodes) options_.encodes = KGEncoderProbe::canEncode;
    if (!options_.shareable) {
        options_.shareable = [displays = displays_]() {
            ShareableDisplays offered;
            for (DisplayID id : displays->onlineDisplays())
                if (!displays->captureDisplayName(id).empty()) offered.displays.push_back(id);
            return offered;
        };
    }
    // Display notices for the session's whole life, handed over on the main thread.
    QPointer<KGDisplaySenderSession> weak(&session);
    auto* self = this;
    reconfiguration_ = std::make_unique<KGDisplayReconfigurationObserver>(
        displays_, [weak, self](DisplayID display, uint32_t flags) {
            // The observer is dropped with these hooks, before the hooks go away.
            if (weak) handleDisplayReconfiguration(*self, *self->displays_, display, flags);
        });
}

KGSessionDisplayCapture::~KGSessionDisplayCapture() {
    reconfiguration_.reset();
    endPlacementRecovery();
    stopRunningCapture();
    endCaptureActivity();
}

// --- the full stop's parts ------------------------------------------------------------------------

void KGSessionDisplayCapture::persistArrangement(KGDisplaySenderSession& s) {
    const auto& profile = s.activeProfile();
    // Where the person put the display themselves, which the desktop may not have told us.
    if (s.captureSource() == KGDisplayCaptureSource::extendedDesktop && holder_.displayID() != 0)
        displays_->refreshArrangement();
    persistExtendedDisplayArrangementIfNeeded(s.captureSource(), profile ? &*profile : nullptr,
                                              holder_.displayID(), *displays_, defaults(),
                                              arrangementReceiver());
}

void KGSessionDisplayCapture::stopCapture(KGDisplaySenderSession&) {
    qelCapturePathCheck_.stop();
    endPlacementRecovery();
    stopRunningCapture();
    endCaptureActivity();
}

void KGSessionDisplayCapture::endPlacementRecovery() {
    recoveryStop_.request_stop();
    // The next connection's setup starts its retries on a stop of their own.
    recoveryStop_ = {};
}

void KGSessionDisplayCapture::stopRunningCapture() {
    if (companions_.stopCursorUpdates) companions_.stopCursorUpdates();
    firstFrameTimer_.stop();
    captureHealthWatchdog_.stop();
    if (directDisplayStream_) {
        directDisplayStream_->stop();
        directDisplayStream_.reset();
    }
    retireScreenCaptureStream();
    if (pipeline_) {
        pipeline_->stopSync();
        pipeline_.reset();
    }
}

void KGSessionDisplayCapture::retireScreenCaptureStream() {
    // Detached first: no frame of the stream reaches the pipeline from here on, while its stop,
    // which may hang on the display (a grab stuck in the X server), is only asked for.
    if (captureDelegate_) captureDelegate_->detach();
    captureDelegate_.reset();
    retireCaptureStream(std::move(scStream_));
}

void KGSessionDisplayCapture::destroyVirtualDisplay(KGDisplaySenderSession&) {
    // A stream still stopping reads the display: it goes first, or its stop's bound ends.
    KGCaptureStreamRetirement::shared().drain(KGCaptureStreamRetirement::kEndingBound);
    holder_.destroy();
}

void KGSessionDisplayCapture::inputControlRoleChanged(KGDisplaySenderSession& s, KGInputControlRole oldRole) {
    // The captured picture leaves the pointer out or draws it in: a change needs a new capture.
    const bool wasHidden =
        s.largeCursor() || (receiverDrawsPointer() && oldRole != KGInputControlRole::senderMaster);
    if (wasHidden != hidesPointerInCapture()) restartCaptureNow();
}

// --- values --------------------------------------------------------------------------------------

std::optional<std::string>
KGSessionDisplayCapture::helloCodecName(KGDisplaySenderSession&, KGDisplayCapturePreset preset,
                                        const std::optional<KGMonitorDisplayProfile>& profile) {
    auto* s = session();
    if (!s) return std::nullopt;
    const auto choice =
        chooseCodec(preset, s->codecPreference(), profile ? profile->supportsHEVCDecode : std::nullopt,
                    s->receiverSupportsHEVCDecodeHint(), options_.probe, options_.encodes);
    if (!choice.decision) return std::nullopt;
    return codecName(choice.decision->codecType);
}

std::optional<int64_t> KGSessionDisplayCapture::sentFrames(KGDisplaySenderSession&) {
    if (!pipeline_) return std::nullopt;
    return pipeline_->sentFrames();
}

std::optional<KGStreamDiagnostics> KGSessionDisplayCapture::diagnosticsSnapshot(KGDisplaySenderSession&) {
    if (!pipeline_) return std::nullopt;
    return pipeline_->diagnosticsSnapshotSync();
}

std::vector<uint32_t> KGSessionDisplayCapture::onlineDisplayIDs() const {
    return lumivane::onlineDisplayIDs(*displays_);
}

KGDisplayCaptureSource KGSessionDisplayCapture::captureSource() const {
    auto* s = session();
    return s ? s->captureSource() : KGDisplayCaptureSource::desktopMirror;
}

bool KGSessionDisplayCapture::hasActiveProfile() const {
    auto* s = session();
    return s && s->activeProfile();
}

std::optional<SavedExtendedDisplayArrangement> KGSessionDisplayCapture::savedExtendedArrangement() {
    auto* s = session();
    if (!s || !s->activeProfile()) return std::nullopt;
    return loadSavedExtendedDisplayArrangement(defaults(), arrangementReceiver(), *s->activeProfile());
}

std::string KGSessionDisplayCapture::describeDisplayState(DisplayID display) {
    auto* s = session();
    const auto language = s ? s->language() : KGDisplaySenderLanguage::english;
    const DisplayID main = displays_->mainDisplay();
    const std::string identity = holder_.identityDescription();
    const auto flag = [](bool v) { return std::string(v ? "true" : "false"); };
    return KGLocalizationStore::shared().string(
        "sender.display_state.summary", language,
        {{"identity", identity.empty() ? "identity=n/a" : identity},
         {"virtual", std::to_string(display)},
         {"virtualMirror", flag(displays_->isInMirrorSet(display))},
         {"virtualMirrors", std::to_string(displays_->mirrorsDisplay(display))},
         {"main", std::to_string(main)},
         {"mainMirror", flag(displays_->isInMirrorSet(main))},
         {"mainMirrors", std::to_string(displays_->mirrorsDisplay(main))}});
}

void KGSessionDisplayCapture::setDisplayStateText(const std::string& text) {
    if (auto* s = session()) s->setDisplayStateText(text);
}

bool KGSessionDisplayCapture::verboseDisplayLogging() const {
    auto* s = session();
    return s && s->verboseDisplayLogging();
}

KGArrangementReceiver KGSessionDisplayCapture::arrangementReceiver() const {
    KGArrangementReceiver receiver;
    auto* s = session();
    if (!s) return receiver;
    receiver.selectedReceiverID = s->selectedReceiverID();
    receiver.shortHostName = s->shortHostName();
    receiver.receiverIP = s->receiverIP();
    const auto dialled = [&](const std::string& a) { return !a.empty() && a == s->receiverIP(); };
    for (const auto& r : s->services().discoveredReceivers()) {
        const bool named = r.matchesPersistedIdentity && r.matchesPersistedIdentity(s->selectedReceiverID());
        if (named || dialled(r.preferredIP) || dialled(r.thunderboltIP) || dialled(r.thunderboltIPv6) ||
            dialled(r.networkIP)) {
            receiver.match = KGArrangementReceiverMatch{r.stableIdentity, r.shortHostName.value_or("")};
            break;
        }
    }
    return receiver;
}

bool KGSessionDisplayCapture::receiverDrawsPointer() const {
    auto* s = session();
    if (!s || !s->activeProfile() || s->activeProfile()->cursorImage != true) return false;
    return defaults().boolValue(kReceiverDrawnPointerKey).value_or(true);
}

bool KGSessionDisplayCapture::hidesPointerInCapture() const {
    if (companions_.hidesPointerInCapture) return companions_.hidesPointerInCapture();
    auto* s = session();
    if (!s) return false;
    return s->largeCursor() ||
           (receiverDrawsPointer() && s->inputControlRole() != KGInputControlRole::senderMaster);
}

std::map<std::string, std::string> KGSessionDisplayCapture::environment() const {
    if (options_.environment) return options_.environment();
    std::map<std::string, std::string> env;
    for (const char* name : {"QEL_DIRECT_CAPTURE", "RAW", "QEL_SCK_BGRA"})
        if (const char* value = std::getenv(name)) env[name] = value;
    return env;
}

UserDefaults& KGSessionDisplayCapture::defaults() const {
    return options_.defaults ? *options_.defaults : UserDefaults::standard();
}

std::string KGSessionDisplayCapture::captureDisplayOf(DisplayID display) const {
    return displays_->captureDisplayName(display);
}

double KGSessionDisplayCapture::now() const {
    auto* s = session();
    return s ? s->uptime() : Clock::system().uptimeSeconds();
}

bool KGSessionDisplayCapture::sleeping() const {
    auto* s = session();
    return s && s->services().isSystemSleeping();
}

KGSessionDisplayCapture::QELDirectCaptureChoice
KGSessionDisplayCapture::qelDirectCaptureChoice(const std::map<std::string, std::string>& environment,
                                                const UserDefaults& defaults) {
    if (auto it = environment.find("QEL_DIRECT_CAPTURE"); it != environment.end()) {
        if (it->second == "1") return QELDirectCaptureChoice::on;
        if (it->second == "0") return QELDirectCaptureChoice::off;
    }
    if (defaults.contains(kDirectCaptureKey))
        return defaults.boolValue(kDirectCaptureKey).value_or(false) ? QELDirectCaptureChoice::on
                                                                     : QELDirectCaptureChoice::off;
    return QELDirectCaptureChoice::automatic;
}

KGSessionDisplayCapture::QELDirectCaptureChoice KGSessionDisplayCapture::directCaptureChoice() const {
    return qelDirectCaptureChoice(environment(), defaults());
}

KGVirtualDisplayIdentity KGSessionDisplayCapture::virtualDisplayIdentity(KGDisplayCaptureSource source,
                                                                         const std::string& identityKey) {
    if (source == KGDisplayCaptureSource::desktopMirror) return {0x5000, 0x2026, "Lumivane (Mirror)"};
    const uint32_t h = KGVirtualDisplayIdentity::djb2(identityKey);
    return {0x6001u | (h & 0xFFu), 0x20270100u | (h & 0xFEFEu), "Lumivane"};
}

bool KGSessionDisplayCapture::profileIsUsable(const KGMonitorDisplayProfile& profile) {
    return KGDisplaySenderSession::qelProfileIsUsable(profile);
}

} // namespace lumivane
