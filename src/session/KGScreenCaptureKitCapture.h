#pragma once
#include "platform/ScreenCapture.h"
#include "session/KGCaptureHealth.h"
#include "support/KGDisplayCapturePreset.h"
#include "support/KGDisplaySenderStatusState.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace lumivane {

struct KGMonitorDisplayProfile;

// The output object of a ScreenCaptureKit-style stream: every screen delivery's status goes to
// onFrameStatus, and only deliveries whose state can hold a picture go on to onFrame; sound goes
// to onAudio and the stream's own stop to onError. Closures that are not set are skipped.
// The closures are set before the stream starts; afterwards only `detach` may change them, since
// deliveries run them on the stream's queue while the stream is stopped on a thread of its own.
class KGCaptureDelegate : public std::enable_shared_from_this<KGCaptureDelegate> {
public:
    std::function<void(const VideoFrame&)> onFrame;
    std::function<void(KGCaptureHealth::State)> onFrameStatus;
    std::function<void(const CapturedAudio&)> onAudio;
    std::function<void(const std::string& error)> onError;

    void didOutputScreen(CaptureFrameStatus status, const VideoFrame& frame);
    void didOutputAudio(const CapturedAudio& audio);
    void didStopWithError(const std::string& error);

    // Drops every closure from any thread: waits for a delivery under way, and none runs after.
    void detach();

    // The stream output that routes here (holding the delegate weakly), delivering on `queue`.
    ScreenCaptureOutput output(std::shared_ptr<SerialQueue> queue, bool withAudio);

private:
    std::mutex deliveries_;
};

// What a ScreenCaptureKit-style stream is asked for.
struct KGScreenCaptureKitRequest {
    std::string display; // the X display of the captured display
    KGDisplayCapturePreset preset = KGDisplayCapturePreset::smooth1080p60;
    bool rawNV12 = false;
    bool bgra = false;          // qelSCKUsesBGRA of the environment
    bool hidesPointer = false;  // the pointer is relayed separately
    bool capturesAudio = false; // audio enabled and the audio add-on available
    // The 4:2:0 layout the encoder reads without converting (the stand-in for '420v').
    VideoPixelFormat yuvFormat = VideoPixelFormat::nv12;
};

// The stream configuration: the preset's size scaled to fit, a minimum frame interval of 1/30 s
// for the two 30-frame presets, 1/96 s for native5k and 1/120 s otherwise (the pipeline paces to
// the stream's rate), the preset's queue depth, NV12 for raw frames, else BGRA when asked, else
// the encoder's 4:2:0 layout.
ScreenCaptureConfiguration screenCaptureKitConfiguration(const KGScreenCaptureKitRequest& request);

// True only when QEL_SCK_BGRA is exactly "1".
bool qelSCKUsesBGRA(const std::map<std::string, std::string>& environment);
bool qelSCKUsesBGRA();
// Raw NV12 frames: the receiver takes them and RAW, lower-cased, is "1" or "true".
bool rawNV12Enabled(const KGMonitorDisplayProfile& profile,
                    const std::map<std::string, std::string>& environment);
bool rawNV12Enabled(const KGMonitorDisplayProfile& profile);

// The status a failed capture step sets: noShareableDisplay with the description when it says no
// virtual display was listed, otherwise captureDesktopError with the formatted message.
KGDisplaySenderStatusState captureErrorStatus(const std::string& description, const std::string& formatted);

} // namespace lumivane
