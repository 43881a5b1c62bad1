// From the receiver's display profile to a running capture: the setup task with its epoch checks.
#include "session/KGSessionDisplayCapture.h"

#include "platform/UnifiedLog.h"
#include "session/KGDisplaySenderSession.h"
#include "session/KGExtendedArrangementMemory.h"
#include "session/KGSessionServices.h"
#include "support/KGDisplaySenderL10n.h"
#include "support/QELLog.h"

namespace lumivane {

namespace {
using Status = KGDisplaySenderStatusState;
} // namespace

void KGSessionDisplayCapture::handleDisplayProfile(KGDisplaySenderSession&,
                                                   const KGMonitorDisplayProfile& profile) {
    // Runs until its first suspension here; the rest follows on the main loop.
    runSetup(profile);
}

QCoro::Task<> KGSessionDisplayCapture::runSetup(KGMonitorDisplayProfile profile) {
    std::weak_ptr<KGSessionDisplayCapture> weak = weak_from_this();
    auto* s = session();
    if (!s) co_return;
    // Every await below may outlive the session or these hooks, or see a teardown: the epoch says.
    const auto gone = [&weak, this]() { return weak.expired() || !session(); };
    const uint64_t epoch = ++s->capture().qelCaptureEpoch;
    const auto stale = [&]() { return gone() || session()->capture().qelCaptureEpoch != epoch; };

    beginCaptureActivity(true);
    s->setStatus(Status(Status::Case::creatingVirtualDisplay));
    s->capture().headlessMirrorUsesVirtualDisplay = false;
    if (s->captureSource() == KGDisplayCaptureSource::extendedDesktop) {
        // What the capture service offered before the virtual display existed.
        s->capture().baselineDisplayIDs = fetchShareableDisplayIDs(options_.shareable);
    } else {
        s->capture().baselineDisplayIDs.clear();
    }
    if (stale()) co_return;

    const std::string key = extendedDisplayIdentityKey(arrangementReceiver(), profile);
    const auto preset = s->capturePreset();
    auto modeOverride = virtualDisplayModeOverride(preset, s->matchRenderToStream(), s->captureSource());
    if (modeOverride) {
        const auto& v = values(preset);
        const int64_t scale = modeOverride->hiDPI ? 2 : 1;
        logPlain("Lumivane: virtual display mode " + std::to_string(modeOverride->width) + "x" +
                 std::to_string(modeOverride->height) + " " + (modeOverride->hiDPI ? "HiDPI" : "1x") +
                 " (backing " + std::to_string(modeOverride->width * scale) + "x" +
                 std::to_string(modeOverride->height * scale) + ") for " + std::to_string(v.width) + "x" +
                 std::to_string(v.height) + " stream, panel " + std::to_string(profile.panelWidth) + "x" +
                 std::to_string(profile.panelHeight));
    }
    const double refreshRate = preset == KGDisplayCapturePreset::native5k ? 48.0 : 60.0;
    const auto identity = virtualDisplayIdentity(s->captureSource(), key);
    const bool created = co_await holder_.create(profile, refreshRate, modeOverride, identity, key);
    // The display's start and mode waits let the main loop run: a teardown, or the end of these
    // hooks, may have come in between.
    if (stale()) co_return;
    s = session();
    if (!created) {
        s->setStatus(Status(Status::Case::virtualDisplayCreationFailed));
        s->stop(std::nullopt, true, KGDisplaySenderSession::kReasonInternalStop);
        co_return;
    }
    const DisplayID display = holder_.displayID();

    if (s->captureSource() == KGDisplayCaptureSource::desktopMirror) {
        const bool online = co_await waitForOnlineDisplay(displays_, s->clock(), display);
        if (stale()) co_return;
        s = session();
        bool arranged = false;
        if (online) {
            const bool headless = shouldUseHeadlessVirtualDisplay(display, displays_->mainDisplay(),
                                                                  lumivane::onlineDisplayIDs(*displays_));
            s->capture().headlessMirrorUsesVirtualDisplay = headless;
            if (headless) {
                logPlain("Lumivane: headless mirror mode uses virtual display " + std::to_string(display) +
                         " directly");
                arranged = true;
            }
        } else {
            s->capture().headlessMirrorUsesVirtualDisplay = false;
        }
        if (!arranged && displays_->isInMirrorSet(display)) arranged = true;
        if (!arranged && online) {
            KGDisplayArranger arranger(displays_, s->clock());
            arranged = co_await arranger.configureDesktopMirror(display);
        }
        // The mirror's retries let the main loop run: a teardown may have come in between.
        if (stale()) co_return;
        s = session();
        if (!arranged)
            logPlain("Lumivane: unable to enable mirror mode for virtual display " + std::to_string(display) +
                     " on first attempt; scheduling retry");
    }

    s->setVirtualDisplayText(KGDisplaySenderL10n::virtualDisplaySummary(holder_.displayName(),
                                                                        holder_.displayID(), s->language()));
    s->setDisplayStateText(describeDisplayState(display));
    s->capture().sessionAckSent = false;
    s->capture().qelSoftwareDecodeLogged = false;
    s->capture().captureBlockedByScreenRecordingPermission = false;
    s->setStatus(Status::startingCapture(std::string(description(s->capturePreset())), s->captureSource()));

    const bool started = co_await qelStartCaptureBody(profile, epoch);
    if (stale()) co_return;
    s = session();

    if (started) {
        KGDisplaySessionHostRef host = [weak]() -> KGDisplaySessionHost* {
            auto self = weak.lock();
            return self && self->session() ? self.get() : nullptr;
        };
        KGDisplayArranger arranger(displays_, s->clock());
        if (s->captureSource() == KGDisplayCaptureSource::extendedDesktop)
            KGDisplayArranger::runExtendedDesktopRecovery(arranger, host, display, recoveryStop_.get_token());
        else if (!s->capture().headlessMirrorUsesVirtualDisplay)
            KGDisplayArranger::runDesktopMirrorRecovery(arranger, host, display, recoveryStop_.get_token());
        if (!s->capture().sessionAckSent) s->setStatus(Status(Status::Case::captureStartedWaitingFirstFrame));
        startFirstFrameWatchdog();
        co_return;
    }
    if (s->capture().captureBlockedByScreenRecordingPermission) {
        s->capture().captureBlockedByScreenRecordingPermission = false;
        s->services().suspendAutomaticReconnect("screen recording permission required");
        s->stop(std::nullopt, false, KGDisplaySenderSession::kReasonUserStop);
    } else {
        s->stop(std::nullopt, true, KGDisplaySenderSession::kReasonInternalStop);
    }
}

} // namespace lumivane
