// What keeps a capture going: the first-frame watchdog, the capture-health watchdog, in-place
// capture restarts, the wake handling and the extended desktop's capture-path check.
#include "session/KGSessionDisplayCapture.h"

#include "platform/UnifiedLog.h"
#include "session/KGDirectDisplayStreamCapture.h"
#include "session/KGDisplaySenderSession.h"
#include "session/KGSessionServices.h"
#include "session/KGVideoPipeline.h"
#include "support/QELLog.h"

namespace lumivane {

using namespace std::chrono_literals;

namespace {
using Status = KGDisplaySenderStatusState;
constexpr double kStallSeconds = 8.0;
constexpr int kFirstFrameWaitsAsleep = 15;

bool givesHEVCNoFrames(KGDisplayCapturePreset preset) {
    return static_cast<int>(preset) >= static_cast<int>(KGDisplayCapturePreset::crisp2160p60);
}
} // namespace

// --- first frame ---------------------------------------------------------------------------------

void KGSessionDisplayCapture::startFirstFrameWatchdog() {
    auto* s = session();
    if (!s || s->capture().sessionAckSent) return;
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    firstFrameTimer_.startOnce(4s, [weak] {
        if (auto self = weak.lock(); self && self->session()) self->firstFrameTimedOut();
    });
}

void KGSessionDisplayCapture::firstFrameTimedOut() {
    auto* s = session();
    if (!s || !s->isStreaming() || s->capture().sessionAckSent) return;
    // A capture waiting for a person (the desktop's sharing dialog) has not failed: it ends by
    // itself when refused or left unanswered.
    if (pipeline_ && pipeline_->captureHealth().state == KGCaptureHealth::State::suspended) {
        startFirstFrameWatchdog();
        return;
    }
    auto& state = s->capture();
    const int64_t sent = pipeline_ ? pipeline_->sentFrames() : 0;
    KGLog::connection().log(
        "capture: first-frame timeout preset=" + std::string(rawValue(s->capturePreset())) + " source=" +
        (s->captureSource() == KGDisplayCaptureSource::extendedDesktop ? "extendedDesktop"
                                                                       : "desktopMirror") +
        " connected=" + (s->isConnected() ? "true" : "false") + " sentFrames=" + std::to_string(sent));
    const auto trouble = qelDirectTroubleNow();
    if (trouble == QELDirectTrouble::displaysAsleep) {
        if (state.qelFirstFrameWaitsAsleep < kFirstFrameWaitsAsleep) {
            ++state.qelFirstFrameWaitsAsleep;
            startFirstFrameWatchdog();
            return;
        }
        QELLog::note(
            "[qel] capture: no first frame while the displays sleep; ending this connection until they wake");
        s->stop(Status(Status::Case::stopped), false, KGDisplaySenderSession::kReasonInternalStop);
        return;
    }
    const bool directRunning = state.qelExtendedUsesDirect && s->isStreaming() && s->activeProfile() &&
                               !state.isRestartingCaptureAfterWake;
    if (trouble == QELDirectTrouble::justWoke && directRunning) {
        state.qelDirectRetriedAfterWake = true;
        QELLog::note(
            "[qel] capture: no first frame from the direct stream just after a wake; restarting it once");
        scheduleCaptureRestart("direct stream not ready after wake", 1.0, false, true);
        return;
    }
    if (directRunning) {
        state.qelDirectFailed = true;
        state.qelDirectStalledAt = now();
        KGLog::connection().log("capture: the extended desktop's direct stream sent no frame; restarting on "
                                "ScreenCaptureKit");
        QELLog::note("[qel] capture: the extended desktop's direct stream sent no frame; restarting on "
                     "ScreenCaptureKit for this connection");
        scheduleCaptureRestart("direct stream sent no frame", 0, false, true);
        return;
    }
    s->setStatus(Status(givesHEVCNoFrames(s->capturePreset()) ? Status::Case::hevcNoFrames
                                                              : Status::Case::noFirstFrame));
    s->services().suspendAutomaticReconnect("capture produced no frames");
    s->stop(std::nullopt, false, KGDisplaySenderSession::kReasonUserStop);
}

// --- capture health ------------------------------------------------------------------------------

void KGSessionDisplayCapture::startCaptureWatchdog() {
    lastLoggedCaptureHealthState_.reset();
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    captureHealthWatchdog_.startRepeating(5s, [weak] {
        if (auto self = weak.lock(); self && self->session()) self->checkCaptureHealth();
    });
}

void KGSessionDisplayCapture::checkCaptureHealth() {
    auto* s = session();
    if (!s || !s->isStreaming() || !s->activeProfile() || s->capture().isRestartingCaptureAfterWake ||
        !pipeline_)
        return;
    const KGCaptureHealth health = pipeline_->captureHealth();
    const double at = now();
    const std::string stateName(rawValue(health.state));
    const std::string counts =
        " frames=" + std::to_string(health.frameCount) + " idleEvents=" + std::to_string(health.idleCount);
    if (lastLoggedCaptureHealthState_ != health.state) {
        lastLoggedCaptureHealthState_ = health.state;
        logPlain("Lumivane: capture health state=" + stateName + counts);
    }
    if (!health.shouldRestart(at, kStallSeconds)) return;
    logPlain("Lumivane: capture watchdog tripped — state=" + stateName + counts);
    auto& state = s->capture();
    if (state.qelExtendedUsesDirect) {
        switch (qelDirectTroubleNow()) {
        case QELDirectTrouble::displaysAsleep:
            return;
        case QELDirectTrouble::justWoke:
            state.qelDirectRetriedAfterWake = true;
            QELLog::note("[qel] capture: the direct stream stalled just after a wake; restarting it once");
            break;
        case QELDirectTrouble::none:
            state.qelDirectFailed = true;
            state.qelDirectStalledAt = at;
            KGLog::connection().log("capture: the extended desktop's direct stream stalled; restarting on "
                                    "ScreenCaptureKit");
            QELLog::note("[qel] capture: the extended desktop's direct stream stalled; restarting on "
                         "ScreenCaptureKit for this connection");
            break;
        }
    }
    scheduleCaptureRestart("watchdog (" + stateName + ")", 0.5, true, false);
}

// --- restarts ------------------------------------------------------------------------------------

void KGSessionDisplayCapture::restartCaptureNow() {
    scheduleCaptureRestart("manual restart", 0, false, false);
}

void KGSessionDisplayCapture::scheduleCaptureRestart(const std::string& reason, double delaySeconds,
                                                     bool onlyIfUnhealthy, bool rearmFirstFrameWatchdog) {
    auto* s = session();
    if (!s || !s->isStreaming() || s->capture().isRestartingCaptureAfterWake || !s->activeProfile() ||
        !pipeline_)
        return;
    s->capture().isRestartingCaptureAfterWake = true;
    const uint64_t generation = ++s->capture().captureRestartGeneration;
    runCaptureRestart(reason, delaySeconds, onlyIfUnhealthy, rearmFirstFrameWatchdog, generation, pipeline_,
                      *s->activeProfile());
}

QCoro::Task<> KGSessionDisplayCapture::runCaptureRestart(std::string reason, double delaySeconds,
                                                         bool onlyIfUnhealthy, bool rearmFirstFrameWatchdog,
                                                         uint64_t generation,
                                                         std::shared_ptr<KGVideoPipeline> pipeline,
                                                         KGMonitorDisplayProfile profile) {
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    if (delaySeconds > 0)
        co_await sleepOn(session()->clock(),
                         std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(delaySeconds)));
    const auto current = [&]() -> KGDisplaySenderSession* {
        if (weak.expired()) return nullptr;
        auto* s = session();
        return s && s->capture().captureRestartGeneration == generation ? s : nullptr;
    };
    auto* s = current();
    if (!s) co_return;
    if (!s->isStreaming() || pipeline_ != pipeline) {
        s->capture().isRestartingCaptureAfterWake = false;
        co_return;
    }
    if (onlyIfUnhealthy && !pipeline->captureHealth().shouldRestart(now(), kStallSeconds)) {
        logPlain("Lumivane: capture watchdog recovery cancelled — capture is healthy");
        s->capture().isRestartingCaptureAfterWake = false;
        co_return;
    }
    pipeline.reset(); // the restart stops it; nothing here keeps it alive
    logPlain("Lumivane: " + reason + " — soft restart of capture pipeline");
    co_await softRestartCapture(std::move(profile));
    if (weak.expired() || !session()) co_return;
    s = session();
    if (rearmFirstFrameWatchdog && s->isStreaming() && !s->capture().sessionAckSent)
        startFirstFrameWatchdog();
    if (s->capture().captureRestartGeneration == generation)
        s->capture().isRestartingCaptureAfterWake = false;
}

QCoro::Task<> KGSessionDisplayCapture::softRestartCapture(KGMonitorDisplayProfile profile) {
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    auto* s = session();
    if (!s) co_return;
    s->stopFPSTimer();
    stopRunningCapture();
    endCaptureActivity();
    s->capture().qelCapturingAudio = false;
    s->setStreaming(false);
    s->liveMetrics().setSenderFPS(0);
    s->capture().sentSnapshot = 0;
    s->capture().cursorDisplayID = 0;
    s->capture().lastCursorPacket.reset();
    beginCaptureActivity(true);
    const auto result = co_await startCapture(std::move(profile), std::nullopt);
    if (weak.expired() || !session()) co_return;
    if (result == QELCaptureStart::failed) {
        logPlain("Lumivane: soft restart after wake failed — falling back to full stop");
        session()->stop(Status::captureError("capture restart after wake failed"), true,
                        KGDisplaySenderSession::kReasonInternalStop);
    }
}

// --- wake ----------------------------------------------------------------------------------------

void KGSessionDisplayCapture::screensWoke(KGDisplaySenderSession&) {
    handleSystemWake();
    if (session()) qelAfterWake();
}

void KGSessionDisplayCapture::handleSystemWake() {
    auto* s = session();
    if (!s || !s->autoRestartOnWake()) return;
    const auto& state = s->capture();
    if (state.qelCaptureStartedAt && state.qelScreensAsleepAt &&
        *state.qelScreensAsleepAt < *state.qelCaptureStartedAt) {
        if (s->isStreaming())
            KGLog::connection().log("capture: started after the screens slept; no restart after wake");
        return;
    }
    scheduleCaptureRestart("system wake", 1.0, false, false);
}

void KGSessionDisplayCapture::qelAfterWake() {
    auto* s = session();
    if (!s) return;
    auto& state = s->capture();
    if (state.qelDirectFailed && state.qelDirectStalledAt && state.qelSleepStartedAt && state.qelWokeAt &&
        *state.qelDirectStalledAt >= *state.qelSleepStartedAt - 15.0 &&
        *state.qelWokeAt >= *state.qelDirectStalledAt) {
        state.qelDirectFailed = false;
        state.qelDirectStalledAt.reset();
        QELLog::note(
            "[qel] capture: the direct stream's stall came with the screens' sleep; the direct path may be "
            "used again");
    }
    reconsiderExtendedCapturePath();
}

// --- capture path --------------------------------------------------------------------------------

void KGSessionDisplayCapture::reconsiderExtendedCapturePath() {
    auto* s = session();
    if (!s || !s->isStreaming() || s->captureSource() != KGDisplayCaptureSource::extendedDesktop) return;
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    qelCapturePathCheck_.startOnce(2s, [weak] {
        if (auto self = weak.lock(); self && self->session()) self->qelCheckExtendedCapturePath();
    });
}

void KGSessionDisplayCapture::qelCheckExtendedCapturePath() {
    qelCapturePathCheck_.stop();
    auto* s = session();
    if (!s) return;
    const auto& state = s->capture();
    const DisplayID display = holder_.displayID();
    const auto online = lumivane::onlineDisplayIDs(*displays_);
    if (!s->isStreaming() || s->captureSource() != KGDisplayCaptureSource::extendedDesktop ||
        state.isRestartingCaptureAfterWake || state.qelDisplaysAsleep || sleeping() || display == 0 ||
        std::find(online.begin(), online.end(), display) == online.end())
        return;
    bool wantsDirect = false;
    if (s->activeCodecType() && !state.qelDirectFailed) {
        switch (directCaptureChoice()) {
        case QELDirectCaptureChoice::on:
            wantsDirect = true;
            break;
        case QELDirectCaptureChoice::off:
            break;
        case QELDirectCaptureChoice::automatic:
            wantsDirect = qelOnlyDisplayOnline(display, online);
            break;
        }
    }
    if (wantsDirect == state.qelExtendedUsesDirect) return;
    const std::string target = wantsDirect ? "the direct stream" : "ScreenCaptureKit";
    KGLog::connection().log("capture: displays changed; extended desktop moves to " + target);
    QELLog::note("[qel] capture: displays changed; extended desktop moves to " + target);
    scheduleCaptureRestart("capture path change", 0, false, false);
}

} // namespace lumivane
