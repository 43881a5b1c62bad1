#include "model/QELConnectURLRules.h"
#include "model/QELDurations.h"
#include "model/QELPhaseRules.h"
#include "model/QELPictureRules.h"
#include "model/QELSenderModel.h"
#include "model/QELStateText.h"

#include "platform/Clock.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"
#include "service/KGDisplaySenderService.h"
#include "service/KGSenderAutomation.h"
#include "support/QELLog.h"

#include <QUrlQuery>

#include <algorithm>

namespace lumivane {

namespace {

using Case = KGDisplaySenderStatusState::Case;

// A status that a new attempt replaces: shown a little longer so the phase does not flash.
bool isFailure(const KGDisplaySenderStatusState& status) {
    switch (status.kind()) {
    case Case::connectionFailed:
    case Case::connectionClosed:
    case Case::captureError:
    case Case::captureDesktopError:
    case Case::noShareableDisplay:
    case Case::receiverClosedDuringCapture:
    case Case::receiverClosedConnection:
    case Case::receiverTerminatedSession:
    case Case::virtualDisplayCreationFailed:
    case Case::hevcNoFrames:
    case Case::noFirstFrame:
        return true;
    default:
        return false;
    }
}

bool isShowing(const KGDisplaySenderSession& session) {
    return session.isConnected() || session.isStreaming();
}

// The session still shows a capture that failed only because GNOME's compositor left its start
// unanswered, and that start, for the receiver still selected, has not ended since.
bool carriesOnAtTheAnswer(const KGDisplaySenderSession& session) {
    const auto failure = session.captureFailure();
    return !isShowing(session) && session.startedFor() &&
           *session.startedFor() == session.selectedReceiverID() && failure &&
           QELPhaseRules::captureCause(*failure) == QELFailureCause::compositorSilent;
}

std::string modeWord(QELDisplayMode mode) {
    return mode == QELDisplayMode::extended ? "extended" : "mirror";
}

} // namespace

void QELSenderModel::connect(const QELReceiver& chosen) {
    if (!service_) return;
    if (service_->sessions().empty()) service_->addSession();
    auto* s = session();
    if (!s) return;
    const auto& listed = service_->discoveredReceivers();
    auto found = std::find_if(listed.begin(), listed.end(),
                              [&](const KGDiscoveredReceiver& r) { return r.stableIdentity() == chosen.id; });
    if (found == listed.end()) return;
    const KGDiscoveredReceiver receiver = *found; // the list may change under the calls below
    flow_.disconnectedThisRun = false;
    if (QELPhaseRules::pairingQuestionOpen(s->qelSecurity())) s->qelCancelPairing();
    // Choosing the same iMac again keeps its own-desktop state.
    if (!receiver.matchesPersistedIdentity(s->selectedReceiverID())) s->qelEndOwnDesktop();
    service_->applyDiscoveredReceiver(receiver, *s);
    startConnecting();
}

void QELSenderModel::disconnect(bool byPerson) {
    if (byPerson) flow_.disconnectedThisRun = true;
    flow_.pausedUntilReplug = true;
    flow_.heldFailure.reset();
    if (auto* s = session()) {
        // Cancelling the pairing stops the session itself. Either is the person's stop, which also
        // ends an attempt still on its way to the receiver (followPersonsStop).
        if (QELPhaseRules::pairingQuestionOpen(s->qelSecurity()))
            s->qelCancelPairing();
        else
            s->stop(true);
    }
    flow_.wasRetrying = service_ && service_->neighbours().continuousConnectLoopRunning();
    refresh();
}

void QELSenderModel::followPersonsStop() {
    // The console's Stop, Stop All, a "disconnect" link or the quit end what the menus' Disconnect
    // ends: automatic connection waits for a replug or a new start, and an attempt still waiting
    // for its receiver gives up, so nothing dials once GNOME's compositor answers again.
    flow_.pausedUntilReplug = true;
    if (service_) service_->automation().endAttempt();
    refreshSoon();
}

void QELSenderModel::requestScreenRecording() {
    if (!defaults_->boolValue(kAskedForScreenRecordingKey).value_or(false)) {
        // The backend's question is asked once.
        defaults_->setBool(kAskedForScreenRecordingKey, true);
        if (service_) {
            permissions_->request(Permissions::Kind::screenRecording);
            service_->setPrivacyPermissionsRevision(service_->privacyPermissionsRevision() + 1);
        }
    }
    // No backend here puts a question to the person (the X server or the compositor decides), so
    // every press also opens the privacy page: the Permissions window, which names the cause.
    if (service_) service_->openScreenRecordingSettings();
}

QUrl QELSenderModel::connectURL() const {
    QUrlQuery query;
    query.addQueryItem("receiver", "auto");
    query.addQueryItem("mode", QString::fromStdString(modeWord(choices_.displayMode)));
    query.addQueryItem("retry", choices_.autoConnect ? "1" : "0");
    auto preset = pictures_.urlPicture;
    if (!preset) preset = rememberedPicture(receiverKey());
    if (!preset) preset = defaultPicture();
    if (preset) query.addQueryItem("preset", QString::fromUtf8(rawValue(*preset)));
    QUrl url;
    url.setScheme("lumivane");
    url.setHost("connect");
    url.setQuery(query);
    return url;
}

void QELSenderModel::startConnecting() {
    ++flow_.startsAsked;
    auto* s = session();
    if (s && s->qelReceiverUsesOwnDesktop()) {
        QELLog::note("[qel] the iMac is using its own desktop; connecting when it is back");
        return;
    }
    flow_.pausedUntilReplug = false;
    if (s) s->noteStart();
    flow_.heldFailure.reset();
    // A failure that still stands is no leftover: this computer still has nothing to dial over the
    // session's transport from, and the new attempt ends on that at once.
    const bool stillStands = s && s->statusState().kind() == Case::connectionFailed && service_ &&
                             service_->lacksLocalInterface(s->transportKind());
    if (s && isFailure(s->statusState()) && !stillStands) {
        flow_.staleFailure = textualForm(s->statusState());
        flow_.staleFailureUntil =
            clock_->wall() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                 nanosecondsOf(kStaleFailureSeconds));
    }
    flow_.inputRoleApplied = false;
    const QUrl url = connectURL();
    pictures_.urlPicture.reset();
    syncRendering();

    std::vector<std::string> keys;
    for (const auto& key : {receiverKey(), s ? s->selectedReceiverID() : std::string()})
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    for (const auto& key : keys)
        forgetUpstreamDisplayProfile(key);

    if (s && s->matchRenderToStream()) {
        s->setMatchRenderToStream(false);
        QELLog::note("[qel] render matching was on; turned off so the iMac keeps its 5K desktop");
    }
    if (url.isValid()) {
        if (handOwnURL_)
            handOwnURL_(url);
        else if (service_)
            service_->automation().qelHandle(url, true);
    }
    flow_.wasRetrying = service_ && service_->neighbours().continuousConnectLoopRunning();
    refresh();
}

void QELSenderModel::resumeIfDue(const std::string& reason) {
    if (!choices_.autoConnect || flow_.pausedUntilReplug || !service_) return;
    if (service_->neighbours().continuousConnectLoopRunning()) return;
    if (!permissions_->granted(Permissions::Kind::screenRecording)) return;
    auto* s = session();
    if (!s || isShowing(*s) || s->selectedReceiverID().empty()) return;
    QELLog::note("[qel] resuming automatic connection after " + reason);
    startConnecting();
}

void QELSenderModel::screenBecameReadable() {
    // What the silent page and the menus offered to end: nothing else goes on.
    if (!dialsOnceReadable()) return;
    const int starts = flow_.startsAsked;
    if (hooks_.resumeIfDue) hooks_.resumeIfDue("the screen became readable");
    // Automatic connection went on by its own rules, or a start came first.
    if (flow_.startsAsked != starts || !service_) return;
    auto* s = session();
    if (!s || !carriesOnAtTheAnswer(*s)) return;
    if (service_->neighbours().continuousConnectLoopRunning()) return;
    // The start asked for one attempt (or its loop gave up), yet the silent compositor's page said
    // the program goes on once the compositor answers.
    QELLog::note("[qel] the screen became readable; connecting once more, as the last capture failed only "
                 "because GNOME's compositor did not answer");
    startConnecting();
}

bool QELSenderModel::sessionShows() const {
    const auto* s = service_ ? session() : nullptr;
    return s && isShowing(*s);
}

bool QELSenderModel::dialsOnceReadable() const {
    const auto* s = service_ ? session() : nullptr;
    if (!s) return false;
    const bool dialling = s->connection() && !isShowing(*s);
    // resumeIfDue's own rules, but for the screen it waits for.
    const bool resumes = choices_.autoConnect && !flow_.pausedUntilReplug && !isShowing(*s) &&
                         !s->selectedReceiverID().empty();
    return dialling || service_->automation().attemptOnItsWay() ||
           service_->neighbours().continuousConnectLoopRunning() || carriesOnAtTheAnswer(*s) || resumes;
}

bool QELSenderModel::goesOnAtTheAnswer() const {
    return sessionShows() || dialsOnceReadable();
}

void QELSenderModel::resumeAfterLaunch() {
    if (flow_.didStartOnLaunch) return;
    flow_.didStartOnLaunch = true;
    resumeIfDue("launch");
}

void QELSenderModel::followOwnDesktop(KGDisplaySenderSession& session, bool listedWithAddress) {
    const std::optional<double> since = session.qelOwnDesktopSince();
    if (!listedWithAddress) {
        flow_.ownDesktopLeftListing = since;
        return;
    }
    const double elapsed = since ? uptime() - *since : 0;
    // Unlisted and listed again within one own-desktop spell: the iMac is back at once.
    const bool endsAtOnce =
        flow_.ownDesktopLeftListing ? (since && *since == *flow_.ownDesktopLeftListing) : !since;
    if (!endsAtOnce && elapsed < kOwnDesktopSettleSeconds) {
        if (!ownDesktopRecheck_.isActive()) {
            QPointer<QELSenderModel> weak(this);
            const double wait =
                std::max(0.0, kOwnDesktopSettleSeconds - elapsed) + kOwnDesktopRecheckSlackSeconds;
            ownDesktopRecheck_.startOnce(nanosecondsOf(wait), [weak] {
                if (weak) weak->refreshSoon();
            });
        }
        return;
    }
    session.qelEndOwnDesktop();
    resumeIfDue("the iMac is back from its own desktop");
}

void QELSenderModel::reconnectIfShowing(const std::string& why, const std::function<void()>& change) {
    auto* s = session();
    if (!service_ || !s) {
        if (change) change();
        return;
    }
    if (isShowing(*s)) {
        QELLog::note("[qel] " + why + "; reconnecting");
        s->stop(KGDisplaySenderStatusState(Case::stopped), false,
                KGDisplaySenderSession::kReasonInternalStop);
        if (change) change();
        showReconnectNotice();
        startConnecting();
        return;
    }
    if (change) change();
    // A running loop starts again with the new choice.
    if (service_->neighbours().continuousConnectLoopRunning()) startConnecting();
}

void QELSenderModel::showReconnectNotice() {
    publish(notices_.reconnectNotice, true);
    QPointer<QELSenderModel> weak(this);
    noticeTimer_.stop();
    noticeTimer_.startOnce(nanosecondsOf(kReconnectNoticeSeconds), [weak] {
        if (weak) weak->publish(weak->notices_.reconnectNotice, false);
    });
}

bool QELSenderModel::handleConnectURL(const std::map<std::string, std::string>& params) {
    using P = KGDisplayCapturePreset;
    std::optional<P> requested;
    if (auto preset = params.find("preset"); preset != params.end())
        requested = KGSenderAutomation::parsePreset(preset->second);
    if (requested == P::standard1440p) requested = P::smooth1440p60;
    if (requested) {
        const auto offered = QELPictureRules::offered(receiverPanel(false));
        if (std::find(offered.begin(), offered.end(), *requested) == offered.end()) {
            QELLog::note("[qel] connect URL: picture " + std::string(rawValue(*requested)) +
                         " is not offered for this iMac; ignored");
            requested.reset();
        }
    }
    std::optional<QELDisplayMode> mode;
    if (auto word = params.find("mode"); word != params.end())
        if (auto source = KGSenderAutomation::parseMode(word->second))
            mode = *source == KGDisplayCaptureSource::desktopMirror ? QELDisplayMode::mirror
                                                                    : QELDisplayMode::extended;
    if (!QELConnectURLRules::isPlainAutomatic(params) || receiverKey().empty()) return false;

    auto* s = session();
    const bool showing = s && isShowing(*s);
    const bool pictureDiffers = requested && *requested != picture();
    const bool modeDiffers = mode && *mode != choices_.displayMode;
    if (showing && !pictureDiffers && !modeDiffers) {
        QELLog::note("[qel] connect URL: already showing " + std::string(rawValue(picture())) + ", " +
                     modeWord(choices_.displayMode));
        return true;
    }
    flow_.applyingConnectURL = true;
    // Not remembered yet: the picture serves the next start, and is remembered once it streams.
    if (pictureDiffers) pictures_.urlPicture = requested;
    if (modeDiffers) setDisplayMode(*mode);
    flow_.applyingConnectURL = false;
    Q_EMIT changed();

    const std::string description =
        "picture " + std::string(rawValue(pictures_.urlPicture ? *pictures_.urlPicture : picture())) + ", " +
        modeWord(choices_.displayMode);
    if (showing) {
        reconnectIfShowing("connect URL: " + description, nullptr);
    } else {
        QELLog::note("[qel] connect URL: connecting with " + description);
        startConnecting();
    }
    return true;
}

} // namespace lumivane
