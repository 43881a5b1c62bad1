#include "model/KGConsoleModel.h"

#include "model/QELDesktopWords.h"
#include "platform/DesktopAccess.h"
#include "platform/Permissions.h"
#include "service/KGDisplaySenderService.h"
#include "service/KGSessionInterfaces.h"
#include "session/KGSessionDisplayCapture.h"
#include "session/KGSessionLiveMetrics.h"

#include <QPointer>

#include <algorithm>
#include <cstdlib>

namespace lumivane {

namespace {

using Report = DesktopAccessReport;
using Row = KGConsoleAccess::Row;

// `goesOn`: the program goes on by itself once GNOME's compositor answers, as the main page says.
Row displayRow(Report::Display display, bool goesOn) {
    constexpr const char* title = "sender.permissions.display.title";
    switch (display) {
    case Report::Display::readable:
        break;
    case Report::Display::noDisplay:
        return {title, "sender.permissions.display.no_display", "sender.permissions.display.no_display_fix"};
    case Report::Display::waylandWithoutX:
        return {title, "sender.permissions.display.wayland", "sender.permissions.display.wayland_fix"};
    case Report::Display::refused:
        return {title, "sender.permissions.display.refused", "sender.permissions.display.refused_fix"};
    case Report::Display::unreadable:
        return {title, "sender.permissions.display.unreadable", "sender.permissions.display.unreadable_fix"};
    case Report::Display::screenCast:
        return {title, "sender.permissions.display.screen_cast"};
    case Report::Display::noScreenCast:
        return {title, "sender.permissions.display.no_screen_cast",
                "sender.permissions.display.no_screen_cast_fix"};
    case Report::Display::screenCastSilent:
        return {title, "sender.permissions.display.screen_cast_silent",
                goesOn ? "sender.permissions.display.screen_cast_silent_fix"
                       : "sender.permissions.display.screen_cast_silent_nothing_waits_fix"};
    case Report::Display::screenCastAsked:
        return {title, "sender.permissions.display.screen_cast_asked", nullptr, true};
    }
    return {title, "sender.permissions.display.readable"};
}

Row inputRow(Report::Input input, bool goesOn) {
    constexpr const char* title = "sender.permissions.input.title";
    switch (input) {
    case Report::Input::accepted:
        break;
    case Report::Input::xtestMissing:
        return {title, "sender.permissions.input.xtest_missing",
                "sender.permissions.input.xtest_missing_fix"};
    case Report::Input::needsDisplay:
        return {title, "sender.permissions.input.needs_display"};
    case Report::Input::remoteDesktop:
        return {title, "sender.permissions.input.remote_desktop"};
    case Report::Input::noRemoteDesktop:
        return {title, "sender.permissions.input.no_remote_desktop",
                "sender.permissions.input.no_remote_desktop_fix"};
    case Report::Input::remoteDesktopSilent:
        return {title, "sender.permissions.input.remote_desktop_silent",
                goesOn ? "sender.permissions.input.remote_desktop_silent_fix"
                       : "sender.permissions.input.remote_desktop_silent_nothing_waits_fix"};
    case Report::Input::remoteDesktopAsked:
        return {title, "sender.permissions.input.remote_desktop_asked", nullptr, true};
    }
    return {title, "sender.permissions.input.accepted"};
}

// `notCaptured`: a session streams with sound on, yet its sound capture does not run (it could
// not start or stopped, and is being retried or was given up).
Row soundRow(Report::Sound sound, bool notCaptured) {
    constexpr const char* title = "sender.permissions.sound.title";
    if (sound == Report::Sound::pipeWireWithoutPulse)
        return {title, "sender.permissions.sound.pipewire_without_pulse",
                "sender.permissions.sound.pipewire_without_pulse_fix"};
    if (sound != Report::Sound::reachable)
        return {title, "sender.permissions.sound.unreachable", "sender.permissions.sound.unreachable_fix"};
    if (notCaptured)
        return {title, "sender.permissions.sound.not_captured", "sender.permissions.sound.not_captured_fix"};
    return {title, "sender.permissions.sound.reachable"};
}

// A compositor that does not answer is asked again by itself: nothing to reopen for it.
const char* introKey(const Report& report) {
    if (report.display == Report::Display::screenCastSilent ||
        report.input == Report::Input::remoteDesktopSilent)
        return "sender.permissions.intro.gnome_wayland_silent";
    return report.throughCompositor() ? "sender.permissions.intro.gnome_wayland" : "sender.permissions.intro";
}

std::string userName() {
    for (const char* name : {"USER", "LOGNAME"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return "$USER";
}

KGConsoleCheck::State stateOf(KGConfigurationCheckState state) {
    switch (state) {
    case KGConfigurationCheckState::passed:
        return KGConsoleCheck::State::passed;
    case KGConfigurationCheckState::attention:
        return KGConsoleCheck::State::attention;
    case KGConfigurationCheckState::pending:
        break;
    }
    return KGConsoleCheck::State::pending;
}

std::string tagOf(KGTransportKind kind) {
    return std::string(rawValue(kind));
}

} // namespace

KGConsoleModel::KGConsoleModel(KGDisplaySenderService& service, QObject* parent)
    : QObject(parent), service_(&service) {
    connect(&service, &KGDisplaySenderService::changed, this, &KGConsoleModel::serviceChanged);
    followSessions();
    // A permission the desktop answers late: a check list that said "not known yet" is made again.
    QPointer<KGConsoleModel> self(this);
    permissionChanges_ = Permissions::shared()->observeChanges([self] {
        if (self) self->permissionsAnswered();
    });
}

void KGConsoleModel::permissionsAnswered() {
    for (auto& [id, watch] : watches_) {
        const bool asked = std::any_of(watch.checks.begin(), watch.checks.end(), [](const KGConsoleCheck& c) {
            return c.detailKey == KGConfigurationDiagnostics::kNotKnownYetKey;
        });
        if (asked) runConfigurationChecks(id);
    }
    Q_EMIT changed();
}

KGConsoleModel::KGConsoleModel(Preview preview, QObject* parent)
    : QObject(parent), preview_(std::move(preview)) {
    access_ = preview_->access;
}

KGConsoleModel::~KGConsoleModel() {
    for (auto& [id, connections] : followed_)
        for (const auto& connection : connections)
            disconnect(connection);
}

void KGConsoleModel::showPreview(Preview preview) {
    preview_ = std::move(preview);
    access_ = preview_->access;
    Q_EMIT changed();
}

bool KGConsoleModel::live(std::string call) {
    if (service_) return true;
    calls_.push_back(std::move(call));
    return false;
}

// --- change notices ---------------------------------------------------------------------------------

void KGConsoleModel::serviceChanged() {
    followSessions();
    Q_EMIT changed();
}

void KGConsoleModel::followSessions() {
    // Each listed session and its frame rate report their changes; sessions that left are let go.
    std::map<std::string, std::vector<QMetaObject::Connection>> kept;
    for (const auto& session : service_->sessions()) {
        const std::string id = session->id();
        if (auto found = followed_.find(id); found != followed_.end()) {
            kept[id] = std::move(found->second);
            followed_.erase(found);
            continue;
        }
        kept[id] = {
            connect(session.get(), &KGDisplaySenderSession::changed, this,
                    [this, id] { sessionChanged(id); }),
            connect(&session->liveMetrics(), &KGSessionLiveMetrics::changed, this,
                    [this] { Q_EMIT changed(); }),
        };
    }
    for (auto& [id, connections] : followed_)
        for (const auto& connection : connections)
            disconnect(connection);
    followed_ = std::move(kept);
}

void KGConsoleModel::sessionChanged(const std::string& id) {
    if (auto session = watches_.count(id) ? find(id) : nullptr) followUp(*session);
    Q_EMIT changed();
}

void KGConsoleModel::followUp(KGDisplaySenderSession& session) {
    // The seen values move first: the service's follow-up writes the session again, and those
    // nested changes must not run it a second time. The watch is looked up afresh after each
    // follow-up, which may have closed its sheet.
    const std::string id = session.id();
    const std::string transport = tagOf(session.transportKind());
    if (auto watch = watches_.find(id); watch != watches_.end() && watch->second.transport != transport) {
        watch->second.transport = transport;
        service_->transportDidChange(session);
    }
    const std::string wanted = session.selectedReceiverID();
    auto watch = watches_.find(id);
    if (watch == watches_.end() || watch->second.receiverID == wanted) return;
    watch->second.receiverID = wanted;
    for (const auto& found : service_->discoveredReceivers()) {
        const std::string identity =
            !found.receiverID.empty() ? "receiver:" + found.receiverID : "service:" + found.serviceName;
        if (identity != wanted) continue;
        // A copy: applying the receiver may change the service's list under us.
        const KGDiscoveredReceiver chosen = found;
        service_->applyDiscoveredReceiver(chosen, session);
        break;
    }
}

// --- reading ------------------------------------------------------------------------------------------

std::shared_ptr<KGDisplaySenderSession> KGConsoleModel::find(const std::string& id) const {
    if (!service_) return nullptr;
    for (const auto& session : service_->sessions())
        if (session->id() == id) return session;
    return nullptr;
}

KGDisplaySenderLanguage KGConsoleModel::language() const {
    return service_ ? service_->language() : preview_->overview.language;
}

KGConsoleOverview KGConsoleModel::overview() const {
    if (!service_) return preview_->overview;
    KGConsoleOverview overview;
    overview.language = service_->language();
    overview.summaryStatus = service_->summaryStatusText();
    overview.anyStreaming = service_->anyStreaming();
    overview.anyConnected = service_->anyConnected();
    overview.goesOnOnceReadable = service_->goesOnOnceReadable();
    overview.hasLocalInterfaces = !service_->localInterfaces().empty();
    overview.interfaces =
        KGSessionInterfaces::localInterfaceSummaryText(service_->localInterfaces(), overview.language);
    overview.showingPermissionAssistant = service_->showingPermissionAssistant();
    overview.menuInTray = menuInTray_;
    return overview;
}

QELDesktopPlaces KGConsoleModel::desktopPlaces() const {
    return QELDesktopPlaces::here(overview().menuInTray);
}

KGConsoleSession KGConsoleModel::read(const KGDisplaySenderSession& session) const {
    const KGDisplaySenderLanguage language = service_->language();
    KGConsoleSession shown;
    shown.id = session.id();
    shown.title = service_->sessionTitle(session);
    shown.status = session.statusText();
    shown.connected = session.isConnected();
    shown.streaming = session.isStreaming();
    shown.hasDialAddresses = session.qelHasDialAddresses();
    shown.transport = title(session.transportKind(), language);
    shown.localInterface = KGSessionInterfaces::interfaceDisplayText(session.localInterfaceIP(),
                                                                     service_->localInterfaces(), language);
    shown.receiverName = session.receiverDisplayName();
    shown.receiverSubtitle = session.receiverSubtitle();
    shown.captureSource = session.captureSource();
    shown.streamResolution = session.streamResolutionText();
    shown.senderFPS = session.liveMetrics().senderFPS();
    shown.audioEnabled = session.audioEnabled();
    shown.brightness = session.brightness();
    shown.volume = session.volume();
    shown.receiverPanel = session.receiverPanelText();
    shown.virtualDisplay = session.virtualDisplayText();
    shown.supportsNightShift = session.receiverSupportsNightShift();
    shown.nightShift = session.nightShiftEnabled();
    shown.supportsTrueTone = session.receiverSupportsTrueTone();
    shown.trueTone = session.trueToneEnabled();
    return shown;
}

std::vector<KGConsoleSession> KGConsoleModel::sessions() const {
    if (!service_) return preview_->sessions;
    std::vector<KGConsoleSession> all;
    for (const auto& session : service_->sessions())
        all.push_back(read(*session));
    return all;
}

std::optional<KGConsoleSession> KGConsoleModel::session(const std::string& id) const {
    if (!service_) {
        for (const auto& session : preview_->sessions)
            if (session.id == id) return session;
        return std::nullopt;
    }
    if (auto found = find(id)) return read(*found);
    return std::nullopt;
}

const KGConsoleAccess& KGConsoleModel::access() const {
    if (!service_) return access_;
    // The checks reach the X and sound servers: asked again only when the service's counter says
    // something may have changed (the sheet shown, Check Again, the program made active).
    if (checkedRevision_ != service_->privacyPermissionsRevision()) {
        checkedRevision_ = service_->privacyPermissionsRevision();
        const auto checks = DesktopAccess::shared();
        // The sound server answers off the main thread: a different answer is read again.
        if (accessWatched_ != checks.get()) {
            accessWatched_ = checks.get();
            // The model itself is not const: only its cache of the checks is, here.
            accessChanges_ = checks->observeChanges([self = const_cast<KGConsoleModel*>(this)] {
                self->checkedRevision_.reset();
                Q_EMIT self->changed();
            });
        }
        checked_ = checks->check();
        access_.introKey = introKey(checked_);
        access_.values = {{"display", checked_.displayName.empty() ? std::string("—") : checked_.displayName},
                          {"user", userName()}};
    }
    // While the compositor leaves the screen unanswered, the rows say what the main page says, as
    // it changes: whether anything goes on once it answers.
    const bool goesOn =
        checked_.display != Report::Display::screenCastSilent || service_->goesOnOnceReadable();
    access_.rows[0] = displayRow(checked_.display, goesOn);
    access_.rows[1] = inputRow(checked_.input, goesOn);
    // Whether the sessions' sound is captured is theirs to say, as it changes.
    bool notCaptured = false;
    for (const auto& s : service_->sessions())
        notCaptured = notCaptured || (s->isStreaming() && s->audioEnabled() && s->audioAddonAvailable() &&
                                      !s->capture().qelCapturingAudio);
    access_.rows[2] = soundRow(checked_.sound, notCaptured);
    return access_;
}

bool KGConsoleModel::inputMonitoringGranted() const {
    if (!service_) return preview_->inputMonitoring;
    return Permissions::shared()->granted(Permissions::Kind::inputMonitoring);
}

bool KGConsoleModel::accessibilityGranted() const {
    if (!service_) return preview_->accessibility;
    return Permissions::shared()->granted(Permissions::Kind::accessibility);
}

bool KGConsoleModel::accessibilityUnanswered() const {
    return service_ && Permissions::shared()->unanswered(Permissions::Kind::accessibility);
}

KGConsoleSessionSettings KGConsoleModel::readSettings(const KGDisplaySenderSession& session) const {
    const KGDisplaySenderLanguage language = service_->language();
    KGConsoleSessionSettings shown;
    shown.title = service_->sessionTitle(session);
    shown.connected = session.isConnected();
    shown.streaming = session.isStreaming();

    for (KGTransportKind kind : service_->availableTransportKinds())
        shown.transports.push_back({title(kind, language), tagOf(kind)});
    shown.transport = tagOf(session.transportKind());
    for (const auto& local : service_->availableInterfaces(session.transportKind()))
        shown.interfaces.push_back(
            {local.name + " · " + local.ip + " · " + title(local.transportKind, language), local.ip});
    shown.localInterfaceIP = session.localInterfaceIP();
    for (const auto& found : service_->discoveredReceivers())
        shown.receivers.push_back({found.displayText(), found.stableIdentity()});
    shown.selectedReceiverID = session.selectedReceiverID();
    shown.receiverIP = session.receiverIP();

    shown.captureSource = session.captureSource();
    shown.preset = session.capturePreset();
    shown.codec = session.codecPreference();
    shown.matchRenderToStream = session.matchRenderToStream();
    shown.audioEnabled = session.audioEnabled();
    shown.soundRelay = service_->neighbours().isCapabilityEnabled("audio-relay");
    shown.keyboardSharing = service_->neighbours().isCapabilityEnabled("input-dockstation");
    shown.role = session.inputControlRole();
    shown.gesture = session.inputGestureMode();
    shown.receiverAccessibility = session.receiverAccessibilityTrustedHint();
    shown.receiverInputMonitoring = session.receiverInputMonitoringTrustedHint();

    if (auto watch = watches_.find(session.id()); watch != watches_.end())
        shown.checks = watch->second.checks;
    shown.cableTesting = session.isCableTesting();
    shown.cableResult = session.cableTestResult();
    shown.captureRestartable = session.isStreaming() && session.activeProfile().has_value() &&
                               !session.capture().isRestartingCaptureAfterWake;
    shown.captureDisplay = session.captureDisplayText();
    shown.displayState = session.displayStateText();
    return shown;
}

std::optional<KGConsoleSessionSettings> KGConsoleModel::sessionSettings(const std::string& id) const {
    if (!service_) {
        auto found = preview_->settings.find(id);
        if (found == preview_->settings.end()) return std::nullopt;
        KGConsoleSessionSettings shown = found->second;
        if (auto watch = watches_.find(id); watch != watches_.end()) shown.checks = watch->second.checks;
        return shown;
    }
    if (auto found = find(id)) return readSettings(*found);
    return std::nullopt;
}

void KGConsoleModel::watchSessionSettings(const std::string& id) {
    Watch& watch = watches_[id];
    if (watch.count++ > 0) return;
    if (auto session = find(id)) {
        watch.transport = tagOf(session->transportKind());
        watch.receiverID = session->selectedReceiverID();
    }
}

void KGConsoleModel::endWatchingSessionSettings(const std::string& id) {
    auto found = watches_.find(id);
    if (found != watches_.end() && --found->second.count <= 0) watches_.erase(found);
}

void KGConsoleModel::runConfigurationChecks(const std::string& id) {
    // Each press replaces the list with a fresh computation; nothing refreshes it on its own.
    std::vector<KGConsoleCheck> checks;
    if (!live("runConfigurationChecks " + id)) {
        checks = preview_->checks;
    } else if (auto session = find(id)) {
        const QELDesktopPlaces places = desktopPlaces();
        for (const auto& check : service_->configurationChecks(*session))
            checks.push_back({check.id, stateOf(check.state), check.titleKey,
                              QELDesktopWords::setupCheckDetail(places, check), check.values,
                              KGConfigurationDiagnostics::sendsToPermissions(check)});
    }
    if (auto watch = watches_.find(id); watch != watches_.end()) watch->second.checks = std::move(checks);
    Q_EMIT changed();
}

} // namespace lumivane
