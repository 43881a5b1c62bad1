// Capture start: the capture activity, the permission, the codec, the pipeline and the choice of
// the capture path, the direct stream and the ScreenCaptureKit-style stream, the first frame.
#include "session/KGEncoderProbe.h"
#include "session/KGSessionDisplayCapture.h"

#include "platform/CaptureRefusal.h"
#include "platform/SerialQueue.h"
#include "platform/SessionBackend.h"
#include "platform/UnifiedLog.h"
#include "platform/VideoEncoder.h"
#include "session/KGDirectDisplayStreamCapture.h"
#include "session/KGDisplaySenderSession.h"
#include "session/KGScreenCaptureKitCapture.h"
#include "session/KGSessionServices.h"
#include "session/KGVideoPipeline.h"
#include "support/KGDisplaySenderL10n.h"
#include "support/KGLocalizationStore.h"
#include "support/QELLog.h"

#include <algorithm>
#include <optional>

namespace lumivane {

using namespace std::chrono_literals;

namespace {
using Status = KGDisplaySenderStatusState;

const char* sourceName(KGDisplayCaptureSource source) {
    return source == KGDisplayCaptureSource::extendedDesktop ? "extendedDesktop" : "desktopMirror";
}

// The language key of a refusal to share the screen; null for any other capture error.
const char* refusalText(CaptureRefusal refusal) {
    switch (refusal) {
    case CaptureRefusal::none:
        break;
    case CaptureRefusal::cancelled:
        return "sender.error.screen_share_cancelled";
    case CaptureRefusal::notAllowed:
        return "sender.error.screen_share_not_allowed";
    case CaptureRefusal::stoppedByDesktop:
        return "sender.error.screen_share_stopped";
    }
    return nullptr;
}

bool firstFivePresets(KGDisplayCapturePreset preset) {
    return static_cast<int>(preset) <= static_cast<int>(KGDisplayCapturePreset::smooth1800p60);
}
} // namespace

void KGSessionDisplayCapture::beginCaptureActivity(bool wakeDisplay) {
    auto* s = session();
    if (!s) return;
    if (streamingActivity_ == 0)
        streamingActivity_ =
            options_.power->beginActivity("Lumivane streaming active", s->preventDisplaySleep());
    if (!wakeDisplay || !s->preventDisplaySleep()) return;
    if (sleeping()) {
        KGLog::connection().log("capture: system going to sleep; not waking the graphical session");
        return;
    }
    const int result =
        options_.power->declareUserActivity("Lumivane capture requested", displayWakeAssertionID_);
    if (result != 0)
        KGLog::connection().log("capture: unable to wake graphical session result=" + std::to_string(result));
    else
        KGLog::connection().log("capture: requested graphical-session wake");
}

void KGSessionDisplayCapture::endCaptureActivity() {
    if (displayWakeAssertionID_ != 0) {
        options_.power->releaseAssertion(displayWakeAssertionID_);
        displayWakeAssertionID_ = 0;
    }
    if (streamingActivity_ != 0) {
        options_.power->endActivity(streamingActivity_);
        streamingActivity_ = 0;
    }
}

QCoro::Task<KGSessionDisplayCapture::QELCaptureStart>
KGSessionDisplayCapture::startCapture(KGMonitorDisplayProfile profile, std::optional<uint64_t> epoch) {
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    auto* s = session();
    if (!s) co_return QELCaptureStart::superseded;
    const uint64_t e = epoch ? *epoch : ++s->capture().qelCaptureEpoch;
    if (e != s->capture().qelCaptureEpoch) co_return QELCaptureStart::superseded;
    const bool started = co_await qelStartCaptureBody(std::move(profile), e);
    if (weak.expired() || !session() || session()->capture().qelCaptureEpoch != e)
        co_return QELCaptureStart::superseded;
    co_return started ? QELCaptureStart::started : QELCaptureStart::failed;
}

KGCodecChoice KGSessionDisplayCapture::resolvedCodecDecision(KGDisplayCapturePreset preset,
                                                             const KGMonitorDisplayProfile& profile) const {
    auto* s = session();
    return chooseCodec(preset, s->codecPreference(), profile.supportsHEVCDecode,
                       s->receiverSupportsHEVCDecodeHint(), options_.probe, options_.encodes);
}

QCoro::Task<bool> KGSessionDisplayCapture::qelStartCaptureBody(KGMonitorDisplayProfile profile,
                                                               uint64_t epoch) {
    auto* s = session();
    if (!s) co_return false;
    auto& state = s->capture();
    auto& store = KGLocalizationStore::shared();

    // The pixels of what is about to be captured must be readable.
    const std::string readable = captureDisplayOf(holder_.displayID());
    if (!options_.permissions->granted(Permissions::Kind::screenRecording, readable)) {
        state.captureBlockedByScreenRecordingPermission = true;
        options_.permissions->request(Permissions::Kind::screenRecording);
        // Said in this desktop's words: GNOME's screen cast, the desktop portal or the X display.
        const char* key = currentSessionBackend() == SessionBackend::gnomeWayland
                              ? "sender.error.screen_recording_permission.gnome_wayland"
                          : currentlyMirrorsThroughPortal()
                              ? "sender.error.screen_recording_permission.portal"
                              : "sender.error.screen_recording_permission.x11";
        const Status status = Status::captureDesktopError(store.string(key, s->language()));
        if (options_.permissions->unanswered(Permissions::Kind::screenRecording)) {
            // Already judged silent: the same cause as a start it leaves unanswered, so the start
            // goes on once the compositor answers.
            s->setCaptureFailure(status, std::string(kCaptureCompositorSilent) +
                                             " (judged before this capture started)");
        } else {
            s->setStatus(status);
        }
        KGLog::connection().log(
            "capture: screen recording permission missing; automatic reconnect suspended");
        co_return false;
    }

    const auto preset = s->capturePreset();
    const auto& size = values(preset);
    const bool raw = rawNV12Enabled(profile, environment());
    uint32_t codecType = kCodecH264;
    std::string name;
    // The stream about to start needs the cores: the encoder measurements the codec decision may
    // queue wait until it is live (its encoder then holds the mark) and for as long as it is.
    std::optional<LiveSoftwareStream> starting;
    starting.emplace();
    if (raw) {
        codecType = firstFivePresets(preset) ? kCodecH264 : kCodecHEVC;
        s->setActiveCodecType(std::nullopt);
        name = "NV12 RAW";
    } else {
        const auto choice = resolvedCodecDecision(preset, profile);
        const auto& decision = choice.decision;
        if (!decision) {
            s->setStatus(Status::captureError(store.string("sender.codec.unavailable", s->language())));
            KGLog::connection().log(
                "capture: no compatible hardware codec preset=" + std::string(rawValue(preset)) +
                " preference=" + std::string(rawValue(s->codecPreference())));
            co_return false;
        }
        codecType = decision->codecType;
        name = codecName(codecType);
        s->setActiveCodecType(codecType);
        if (decision->receiverSoftwareDecode) {
            if (!state.qelSoftwareDecodeLogged) {
                state.qelSoftwareDecodeLogged = true;
                KGLog::connection().log(
                    "capture: HEVC with receiver software decode (no H.264 hw encoder at " +
                    std::to_string(size.width) + "x" + std::to_string(size.height) +
                    ", receiver has no HEVC hw decode)");
            }
        } else if (decision->isFallback) {
            KGLog::connection().log("capture: codec fallback preference=" +
                                    std::string(rawValue(s->codecPreference())) + " selected=" + name);
        }
        if (!choice.keepsRate)
            KGLog::connection().log(
                "capture: codec fallback: " + name + " cannot keep " + std::to_string(size.framesPerSecond) +
                " fps at " + std::to_string(size.width) + "x" + std::to_string(size.height) + " here (" +
                KGEncoderProbe::describe(codecType, size.width, size.height) +
                "); streaming it anyway, preference=" + std::string(rawValue(s->codecPreference())));
    }
    s->setActiveCodecName(name);
    if (!s->qelLink()) co_return false;

    KGVideoPipeline::Configuration config;
    config.preset = preset;
    config.codecType = codecType;
    config.connection = s->qelLink();
    config.displayName = holder_.displayName();
    config.displayID = holder_.displayID();
    config.usesRawNV12 = raw;
    config.ackSent = state.sessionAckSent;
    config.encoders = options_.encoders;
    // The capture health is read against the session's clock.
    config.queue = std::make_shared<SerialQueue>("qv.kgmonitor.sender.pipeline", s->clock());
    QPointer<KGDisplaySenderSession> weakSession(s);
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    config.onFirstFrame = [weak, weakSession] {
        runOnMain([weak, weakSession] {
            auto self = weak.lock();
            if (self && weakSession) self->handleFirstEncodedFrame();
        });
    };
    auto pipeline = KGVideoPipeline::make(std::move(config));
    if (!pipeline->startSync()) co_return false;
    if (pipeline_) pipeline_->stopSync();
    pipeline_ = pipeline;
    starting.reset();

    state.qelCaptureStartedAt = now();
    const char* source = sourceName(s->captureSource());
    KGLog::connection().log("capture: pipeline started preset=" + std::string(rawValue(preset)) +
                            " source=" + source + " codec=" + name + " rawNV12=" + (raw ? "true" : "false"));
    QELLog::note("[qel] capture: pipeline started preset=" + std::string(rawValue(preset)) +
                 " source=" + source + " codec=" + name);

    if (s->captureSource() == KGDisplayCaptureSource::extendedDesktop)
        co_return co_await startExtendedDesktop(preset, raw, epoch);
    co_return co_await startMirroredDesktop(preset, epoch);
}

QCoro::Task<bool> KGSessionDisplayCapture::startExtendedDesktop(KGDisplayCapturePreset preset, bool raw,
                                                                uint64_t epoch) {
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    const auto stale = [&]() {
        return weak.expired() || !session() || session()->capture().qelCaptureEpoch != epoch;
    };
    auto* s = session();
    s->capture().qelExtendedUsesDirect = false;
    const auto choice = directCaptureChoice();
    const DisplayID display = holder_.displayID();
    bool another = false;
    for (DisplayID id : lumivane::onlineDisplayIDs(*displays_))
        if (id != 0 && id != display) another = true;
    const bool tryDirect =
        (choice == QELDirectCaptureChoice::on || (choice == QELDirectCaptureChoice::automatic && !another)) &&
        !raw && !s->capture().qelDirectFailed && display != 0;
    if (tryDirect) {
        const bool online = co_await waitForOnlineDisplay(displays_, s->clock(), display);
        if (stale()) co_return false;
        s = session();
        const DisplayID now = holder_.displayID();
        if (online && !s->capture().qelDirectFailed && now != 0 &&
            (choice == QELDirectCaptureChoice::on ||
             qelOnlyDisplayOnline(now, lumivane::onlineDisplayIDs(*displays_)))) {
            bool started = co_await startDirectDisplayStream(now, preset, epoch);
            bool retried = false;
            while (true) {
                if (stale()) co_return false;
                s = session();
                if (started) {
                    s->capture().qelExtendedUsesDirect = true;
                    const std::string reason =
                        choice == QELDirectCaptureChoice::on ? "asked for" : "the only display";
                    KGLog::connection().log("capture: extended desktop uses direct stream id=" +
                                            std::to_string(now) + " (" + reason + ")");
                    QELLog::note("[qel] capture: extended desktop uses direct stream (" + reason + ")");
                    co_return true;
                }
                auto trouble = qelDirectTroubleNow();
                if (retried && trouble == QELDirectTrouble::justWoke) trouble = QELDirectTrouble::none;
                if (trouble == QELDirectTrouble::justWoke) {
                    s->capture().qelDirectRetriedAfterWake = true;
                    QELLog::note(
                        "[qel] capture: the direct stream did not start just after a wake; trying once more");
                    co_await sleepOn(s->clock(), 1s);
                    if (stale()) co_return false;
                    retried = true;
                    started = co_await startDirectDisplayStream(now, preset, epoch);
                    continue;
                }
                if (trouble == QELDirectTrouble::displaysAsleep) {
                    QELLog::note("[qel] capture: the direct stream did not start while the displays sleep; "
                                 "ScreenCaptureKit until the wake");
                } else {
                    s->capture().qelDirectFailed = true;
                    s->capture().qelDirectStalledAt = this->now();
                    KGLog::connection().log(
                        "capture: direct stream for the extended desktop did not start; using "
                        "ScreenCaptureKit for this connection");
                    QELLog::note("[qel] capture: direct stream for the extended desktop did not start; using "
                                 "ScreenCaptureKit for this connection");
                }
                break;
            }
        }
    }
    if (stale()) co_return false;
    co_return co_await startScreenCaptureKit(holder_.displayID(), preset, raw, epoch);
}

QCoro::Task<bool> KGSessionDisplayCapture::startMirroredDesktop(KGDisplayCapturePreset preset,
                                                                uint64_t epoch) {
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    const auto stale = [&]() {
        return weak.expired() || !session() || session()->capture().qelCaptureEpoch != epoch;
    };
    auto* s = session();
    if (s->capture().headlessMirrorUsesVirtualDisplay) {
        KGLog::connection().log("capture: headless virtual display uses direct stream id=" +
                                std::to_string(holder_.displayID()));
        co_return co_await startDirectDisplayStream(holder_.displayID(), preset, epoch);
    }
    const auto found = co_await resolveMirrorCaptureDisplay();
    if (stale()) co_return false;
    if (found) co_return co_await startScreenCaptureKit(*found, preset, false, epoch);
    const auto fallback = directMirrorFallbackDisplayID();
    if (!fallback) co_return false;
    KGLog::connection().log("capture: no virtual ScreenCaptureKit display; using direct fallback id=" +
                            std::to_string(*fallback));
    co_return co_await startDirectDisplayStream(*fallback, preset, epoch);
}

QCoro::Task<bool> KGSessionDisplayCapture::startScreenCaptureKit(DisplayID display,
                                                                 KGDisplayCapturePreset preset, bool raw,
                                                                 uint64_t epoch) {
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    auto* s = session();
    if (!s || !pipeline_) co_return false;
    DisplayID target = display;
    if (s->captureSource() == KGDisplayCaptureSource::extendedDesktop) {
        // The virtual display as the capture service lists it.
        auto lookup = co_await waitForVirtualDisplay(display, s->capture().baselineDisplayIDs,
                                                     options_.shareable, displays_, s->clock());
        if (weak.expired() || !session() || session()->capture().qelCaptureEpoch != epoch) co_return false;
        s = session();
        if (!lookup.display) {
            applyCaptureErrorRule(lookup.error ? lookup.error->description()
                                               : "no virtual SCDisplay available");
            co_return false;
        }
        target = *lookup.display;
    }
    auto pipeline = pipeline_;
    const bool hides = hidesPointerInCapture();
    const bool audio = s->audioEnabled() && s->audioAddonAvailable();
    s->setStreamSummary(s->activeCodecName().value_or(""));

    auto delegate = std::make_shared<KGCaptureDelegate>();
    delegate->onFrameStatus = [pipeline](KGCaptureHealth::State st) { pipeline->observeCaptureStatus(st); };
    delegate->onFrame = [pipeline, raw](const VideoFrame& frame) {
        if (raw)
            pipeline->sendRawFrame(frame);
        else
            pipeline->encode(frame);
    };
    if (audio) delegate->onAudio = companions_.processAudio;
    QPointer<KGDisplaySenderSession> weakSession(s);
    delegate->onError = [weak, weakSession, pipeline](const std::string& error) {
        runOnMain([weak, weakSession, pipeline, error] {
            auto self = weak.lock();
            if (self && weakSession) self->captureStreamFailed(pipeline, error);
        });
    };
    KGScreenCaptureKitRequest request;
    request.display = captureDisplayOf(target);
    request.preset = preset;
    request.rawNV12 = raw;
    request.bgra = qelSCKUsesBGRA(environment());
    request.hidesPointer = hides;
    request.capturesAudio = audio;
    request.yuvFormat = pipeline->encoderInputFormat();
    auto streamConfiguration = screenCaptureKitConfiguration(request);
    streamConfiguration.readGate = pipeline->readGate();
    auto stream =
        ScreenCapture::current()->makeStream(streamConfiguration, delegate->output(pipeline->queue(), audio));
    std::string why;
    if (!stream || !stream->start(why)) {
        if (!stream) why = "no capture stream";
        delegate->detach();
        retireCaptureStream(std::move(stream));
        applyCaptureErrorRule(why);
        co_return false;
    }
    retireScreenCaptureStream();
    scStream_ = std::move(stream);
    captureDelegate_ = std::move(delegate);
    // The screen stand-in carries no sound of its own: the system's sound comes from the same
    // sound-only capture that serves the direct stream, which says whether sound is captured.
    if (companions_.startSoundCapture) companions_.startSoundCapture(target, epoch);
    if (weak.expired() || !session()) co_return false;
    s = session();
    s->setCaptureDisplayText(KGDisplaySenderL10n::captureDisplaySCDisplay(s->language(), target));
    streamingStarted(target, hides);
    co_return true;
}

void KGSessionDisplayCapture::applyCaptureErrorRule(const std::string& description) {
    auto* s = session();
    if (!s) return;
    s->setCaptureFailure(captureErrorStatus(description, logSafeText(description)), description);
}

void KGSessionDisplayCapture::captureStreamFailed(const std::shared_ptr<KGVideoPipeline>& pipeline,
                                                  const std::string& error) {
    auto* s = session();
    if (!s || pipeline_ != pipeline) return;
    if (const char* key = refusalText(captureRefusalOf(error))) {
        // The desktop, or the person at it, said no: said in the person's words, and not asked
        // again by itself.
        KGLog::connection().log("capture: " + logSafeText(error));
        s->setCaptureFailure(
            Status::captureDesktopError(KGLocalizationStore::shared().string(key, s->language())), error);
        s->services().suspendAutomaticReconnect("the desktop did not share the screen");
        s->stop(std::nullopt, false, KGDisplaySenderSession::kReasonUserStop);
        return;
    }
    s->setCaptureFailure(Status::captureError(logSafeText(error)), error);
    s->stop(std::nullopt, true, KGDisplaySenderSession::kReasonInternalStop);
}

QCoro::Task<bool> KGSessionDisplayCapture::startDirectDisplayStream(DisplayID displayID,
                                                                    KGDisplayCapturePreset preset,
                                                                    uint64_t epoch) {
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    auto* s = session();
    if (!s || s->capture().qelCaptureEpoch != epoch || !pipeline_) co_return false;
    const bool hides = hidesPointerInCapture();
    s->setStreamSummary(s->activeCodecName().value_or(""));
    auto capture = KGDirectDisplayStreamCapture::make(pipeline_);
    if (!capture->start(captureDisplayOf(displayID), displayID, preset, !hides)) co_return false;
    if (directDisplayStream_) directDisplayStream_->stop();
    directDisplayStream_ = capture;
    s->capture().qelAuxAudioRetries = 0;
    s->capture().qelAuxAudioDisplayID = displayID;
    if (companions_.startSoundCapture) companions_.startSoundCapture(displayID, epoch);
    if (weak.expired() || !session() || session()->capture().qelCaptureEpoch != epoch) {
        capture->stop();
        if (!weak.expired() && directDisplayStream_ == capture) directDisplayStream_.reset();
        co_return false;
    }
    s = session();
    s->setCaptureDisplayText(KGDisplaySenderL10n::captureDisplayCGDisplayStream(s->language(), displayID));
    streamingStarted(displayID, hides);
    co_return true;
}

void KGSessionDisplayCapture::streamingStarted(DisplayID display, bool hidesPointer) {
    auto* s = session();
    if (!s) return;
    s->setStreaming(true);
    s->capture().cursorDisplayID = display;
    if (hidesPointer && companions_.startCursorUpdates) companions_.startCursorUpdates(display);
    if (streamingActivity_ == 0)
        streamingActivity_ =
            options_.power->beginActivity("Lumivane streaming active", s->preventDisplaySleep());
    s->startFPSTimer();
    startCaptureWatchdog();
}

QCoro::Task<std::optional<DisplayID>> KGSessionDisplayCapture::resolveMirrorCaptureDisplay() {
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (weak.expired() || !session()) co_return std::nullopt;
        const auto offered = options_.shareable();
        const auto listed = [&](DisplayID id) {
            return std::find(offered.displays.begin(), offered.displays.end(), id) != offered.displays.end();
        };
        const DisplayID own = holder_.displayID();
        if (own != 0 && listed(own)) {
            KGLog::connection().log("capture: using receiver-native mirrored display id=" +
                                    std::to_string(own));
            co_return own;
        }
        const DisplayID main = displays_->mainDisplay();
        if (main != 0 && listed(main)) {
            KGLog::connection().log("capture: using main display id=" + std::to_string(main));
            co_return main;
        }
        if (attempt == 0)
            KGLog::connection().log("capture: graphical session is waking; waiting for a shareable display");
        co_await sleepOn(session()->clock(), 100ms);
    }
    co_return std::nullopt;
}

std::optional<DisplayID> KGSessionDisplayCapture::directMirrorFallbackDisplayID() const {
    const auto online = lumivane::onlineDisplayIDs(*displays_);
    const auto isOnline = [&](DisplayID id) {
        return std::find(online.begin(), online.end(), id) != online.end();
    };
    const DisplayID own = holder_.displayID();
    if (own != 0 && isOnline(own)) return own;
    const DisplayID main = displays_->mainDisplay();
    if (main != 0 && isOnline(main)) return main;
    return std::nullopt;
}

KGSessionDisplayCapture::QELDirectTrouble KGSessionDisplayCapture::qelDirectTroubleNow() const {
    auto* s = session();
    if (!s) return QELDirectTrouble::none;
    const auto& state = s->capture();
    if (state.qelDisplaysAsleep || sleeping()) return QELDirectTrouble::displaysAsleep;
    if (state.qelWokeAt) {
        const double since = now() - *state.qelWokeAt;
        if (since >= 0 && since < 15.0 && !state.qelDirectRetriedAfterWake) return QELDirectTrouble::justWoke;
    }
    return QELDirectTrouble::none;
}

void KGSessionDisplayCapture::handleFirstEncodedFrame() {
    auto* s = session();
    if (!s || s->capture().sessionAckSent) return;
    s->capture().sessionAckSent = true;
    firstFrameTimer_.stop();
    KGLog::connection().log("capture: first encoded frame received");
    const auto preset = s->capturePreset();
    const std::string codec = s->activeCodecName().value_or(firstFivePresets(preset) ? "H.264" : "HEVC");
    s->setStatus(Status::captureActive(std::string(description(preset)), codec, s->captureSource()));
}

} // namespace lumivane
