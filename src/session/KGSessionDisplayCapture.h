#pragma once
#include "platform/DisplaySystem.h"
#include "platform/MainThread.h"
#include "platform/Permissions.h"
#include "platform/PowerAssertions.h"
#include "platform/ScreenCapture.h"
#include "platform/UserDefaults.h"
#include "platform/VideoEncoder.h"
#include "session/KGCaptureHealth.h"
#include "session/KGDisplayArrangement.h"
#include "session/KGDisplayCodecDecision.h"
#include "session/KGDisplayQueries.h"
#include "session/KGSessionCaptureHooks.h"
#include "session/ReceiverBackedVirtualDisplaySession.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace lumivane {

class KGCaptureDelegate;
class KGDirectDisplayStreamCapture;
class KGDisplayReconfigurationObserver;
class KGDisplaySenderSession;
class KGVideoPipeline;

// The session's road from the receiver's display profile to pictures on the wire, and what keeps
// it going: the setup task (virtual display, mirror or extended placement), the capture start on
// the direct stream or the ScreenCaptureKit-style stream, the first-frame and capture-health
// watchdogs, in-place capture restarts, the wake handling and the extended-desktop path check.
// These are the session's display and capture hooks; the sound, pointer and input work lays
// itself over them and is reached through `Companions`. Main thread only.
class KGSessionDisplayCapture final : public KGSessionCaptureHooks,
                                      public KGDisplaySessionHost,
                                      public std::enable_shared_from_this<KGSessionDisplayCapture> {
public:
    enum class QELCaptureStart { started, failed, superseded };
    enum class QELDirectTrouble { none, justWoke, displaysAsleep };
    enum class QELDirectCaptureChoice { automatic, on, off };

    static constexpr const char* kDirectCaptureKey = "QELDirectCaptureExtended";
    static constexpr const char* kReceiverDrawnPointerKey = "qv.kgdisplaysender.receiverDrawnPointer";

    // What the session's platform is; every absent member is the process-wide one.
    struct Options {
        std::shared_ptr<DisplaySystem> displays;
        std::shared_ptr<PowerAssertions> power;
        std::shared_ptr<Permissions> permissions;
        std::shared_ptr<VideoEncoderFactory> encoders;
        // Real time at the preset's rate, and at all; absent: this machine's encoders.
        KGEncoderProbeFunction probe;
        KGEncoderWorksFunction encodes;
        UserDefaults* defaults = nullptr;
        KGVirtualDisplayModeMemory* modeMemory = nullptr;
        // The process environment's QEL_DIRECT_CAPTURE, RAW and QEL_SCK_BGRA.
        std::function<std::map<std::string, std::string>()> environment;
        // What the capture service offers; absent: the online displays that have a screen to read.
        ShareableDisplayFetch shareable;
    };

    // The sound and pointer work beside the capture; unset members do nothing.
    struct Companions {
        std::function<void(uint32_t displayID)> startCursorUpdates;
        std::function<void()> stopCursorUpdates;
        // The sound-only stream beside a picture capture that started (either path): the sound of
        // the earlier capture ends, and one that does not start is retried by itself. Returns
        // before the sound server answers: the picture never waits for it. Sets the session's
        // qelCapturingAudio once the sound is captured.
        std::function<void(uint32_t displayID, uint64_t epoch)> startSoundCapture;
        // Sound of a ScreenCaptureKit-style stream, on the pipeline queue.
        std::function<void(const CapturedAudio&)> processAudio;
        // Absent: the large pointer, or the receiver draws it while it is not this computer's.
        std::function<bool()> hidesPointerInCapture;
    };

    static std::shared_ptr<KGSessionDisplayCapture> install(KGDisplaySenderSession& session, Options options);
    static std::shared_ptr<KGSessionDisplayCapture> install(KGDisplaySenderSession& session) {
        return install(session, Options());
    }
    KGSessionDisplayCapture(KGDisplaySenderSession& session, Options options);
    ~KGSessionDisplayCapture() override;

    void setCompanions(Companions companions) { companions_ = std::move(companions); }

    // --- capture start --------------------------------------------------------------------------
    void beginCaptureActivity(bool wakeDisplay);
    void endCaptureActivity();
    QCoro::Task<QELCaptureStart> startCapture(KGMonitorDisplayProfile profile, std::optional<uint64_t> epoch);
    QCoro::Task<bool> qelStartCaptureBody(KGMonitorDisplayProfile profile, uint64_t epoch);
    QCoro::Task<bool> startDirectDisplayStream(DisplayID displayID, KGDisplayCapturePreset preset,
                                               uint64_t epoch);
    QCoro::Task<std::optional<DisplayID>> resolveMirrorCaptureDisplay();
    std::optional<DisplayID> directMirrorFallbackDisplayID() const;
    QELDirectTrouble qelDirectTroubleNow() const;
    void handleFirstEncodedFrame();
    void restartCaptureNow();

    // --- watchdogs, restarts, wake, path ----------------------------------------------------------
    void startFirstFrameWatchdog();
    void firstFrameTimedOut();
    void startCaptureWatchdog();
    void checkCaptureHealth();
    void scheduleCaptureRestart(const std::string& reason, double delaySeconds, bool onlyIfUnhealthy,
                                bool rearmFirstFrameWatchdog);
    QCoro::Task<> softRestartCapture(KGMonitorDisplayProfile profile);
    void handleSystemWake();
    void qelAfterWake();
    void qelReconsiderExtendedCapturePath() { reconsiderExtendedCapturePath(); }
    void qelCheckExtendedCapturePath();

    static QELDirectCaptureChoice
    qelDirectCaptureChoice(const std::map<std::string, std::string>& environment,
                           const UserDefaults& defaults);
    QELDirectCaptureChoice directCaptureChoice() const;
    // The identity of the virtual display for a capture source and identity key.
    static KGVirtualDisplayIdentity virtualDisplayIdentity(KGDisplayCaptureSource source,
                                                           const std::string& identityKey);
    // The profile's sizes and refresh rate are ones a display can be made from.
    static bool profileIsUsable(const KGMonitorDisplayProfile& profile);

    // --- state --------------------------------------------------------------------------------
    ReceiverBackedVirtualDisplaySession& holder() { return holder_; }
    const std::shared_ptr<KGVideoPipeline>& pipeline() const { return pipeline_; }
    bool hasDirectStream() const { return directDisplayStream_ != nullptr; }
    bool hasScreenCaptureStream() const { return scStream_ != nullptr; }
    bool firstFrameTimerArmed() const { return firstFrameTimer_.isActive(); }
    bool captureWatchdogArmed() const { return captureHealthWatchdog_.isActive(); }
    bool capturePathCheckPending() const { return qelCapturePathCheck_.isActive(); }
    bool holdsCaptureActivity() const { return streamingActivity_ != 0; }
    DisplaySystem& displays() const { return *displays_; }

    // KGSessionCaptureHooks
    void handleDisplayProfile(KGDisplaySenderSession&, const KGMonitorDisplayProfile&) override;
    void persistArrangement(KGDisplaySenderSession&) override;
    void stopCapture(KGDisplaySenderSession&) override;
    void destroyVirtualDisplay(KGDisplaySenderSession&) override;
    void inputControlRoleChanged(KGDisplaySenderSession&, KGInputControlRole oldRole) override;
    void screensWoke(KGDisplaySenderSession&) override;
    std::optional<std::string> helloCodecName(KGDisplaySenderSession&, KGDisplayCapturePreset,
                                              const std::optional<KGMonitorDisplayProfile>&) override;
    std::optional<int64_t> sentFrames(KGDisplaySenderSession&) override;
    std::optional<KGStreamDiagnostics> diagnosticsSnapshot(KGDisplaySenderSession&) override;
    uint32_t virtualDisplayID(const KGDisplaySenderSession&) const override { return holder_.displayID(); }
    std::string virtualDisplayName(const KGDisplaySenderSession&) const override {
        return holder_.displayName();
    }
    std::vector<uint32_t> onlineDisplayIDs() const override;

    // KGDisplaySessionHost
    KGDisplayCaptureSource captureSource() const override;
    DisplayID virtualDisplayID() const override { return holder_.displayID(); }
    bool hasActiveProfile() const override;
    std::optional<SavedExtendedDisplayArrangement> savedExtendedArrangement() override;
    std::string describeDisplayState(DisplayID display) override;
    void setDisplayStateText(const std::string& text) override;
    bool verboseDisplayLogging() const override;
    void reconsiderExtendedCapturePath() override;

private:
    QCoro::Task<> runSetup(KGMonitorDisplayProfile profile);
    QCoro::Task<bool> startExtendedDesktop(KGDisplayCapturePreset preset, bool raw, uint64_t epoch);
    QCoro::Task<bool> startMirroredDesktop(KGDisplayCapturePreset preset, uint64_t epoch);
    QCoro::Task<bool> startScreenCaptureKit(DisplayID display, KGDisplayCapturePreset preset, bool raw,
                                            uint64_t epoch);
    QCoro::Task<> runCaptureRestart(std::string reason, double delaySeconds, bool onlyIfUnhealthy,
                                    bool rearmFirstFrameWatchdog, uint64_t generation,
                                    std::shared_ptr<KGVideoPipeline> pipeline,
                                    KGMonitorDisplayProfile profile);
    void streamingStarted(DisplayID display, bool hidesPointer);
    void stopRunningCapture();
    // Hands the ScreenCaptureKit-style stream to the process's retirement, its delegate detached.
    void retireScreenCaptureStream();
    void endPlacementRecovery();
    void captureStreamFailed(const std::shared_ptr<KGVideoPipeline>& pipeline, const std::string& error);
    void applyCaptureErrorRule(const std::string& description);
    bool hidesPointerInCapture() const;
    bool receiverDrawsPointer() const;
    std::map<std::string, std::string> environment() const;
    UserDefaults& defaults() const;
    KGCodecChoice resolvedCodecDecision(KGDisplayCapturePreset preset,
                                        const KGMonitorDisplayProfile& profile) const;
    std::string captureDisplayOf(DisplayID display) const;
    KGArrangementReceiver arrangementReceiver() const;
    double now() const;
    bool sleeping() const;
    // The session, or null once it is gone.
    KGDisplaySenderSession* session() const { return session_.data(); }

    QPointer<KGDisplaySenderSession> session_;
    Options options_;
    Companions companions_;
    std::shared_ptr<DisplaySystem> displays_;
    ReceiverBackedVirtualDisplaySession holder_;
    std::unique_ptr<KGDisplayReconfigurationObserver> reconfiguration_;

    std::shared_ptr<KGVideoPipeline> pipeline_;
    std::shared_ptr<KGDirectDisplayStreamCapture> directDisplayStream_;
    std::unique_ptr<ScreenCaptureStream> scStream_;
    std::shared_ptr<KGCaptureDelegate> captureDelegate_;
    PowerAssertions::Token streamingActivity_ = 0;
    PowerAssertions::Token displayWakeAssertionID_ = 0;

    MainTimer firstFrameTimer_;
    // Asked by the full stop and these hooks' end, not by a restart of the capture: ends the
    // display's placement retries of the connection at their wait.
    std::stop_source recoveryStop_;
    MainTimer captureHealthWatchdog_;
    MainTimer qelCapturePathCheck_;
    std::optional<KGCaptureHealth::State> lastLoggedCaptureHealthState_;
};

} // namespace lumivane
