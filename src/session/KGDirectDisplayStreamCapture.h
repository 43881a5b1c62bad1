#pragma once
#include "platform/ScreenCapture.h"
#include "support/KGDisplayCapturePreset.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace lumivane {

class KGVideoPipeline;

// Captures one display with the display-stream style of the capture stand-in (the "direct
// stream") and feeds its pictures into a video pipeline, on the pipeline's queue. Every delivery's
// status goes into the pipeline's capture health, which the session's capture watchdog reads.
class KGDirectDisplayStreamCapture : public std::enable_shared_from_this<KGDirectDisplayStreamCapture> {
public:
    static std::shared_ptr<KGDirectDisplayStreamCapture> make(std::shared_ptr<KGVideoPipeline> pipeline);
    // Stops a stream that still runs.
    ~KGDirectDisplayStreamCapture();

    // The stream's settings for a preset: its encoded size, its queue depth, and a minimum frame
    // time of 1/30 s for the two 30-frame presets, 1/96 s for native5k and 1/120 s otherwise.
    static ScreenCaptureConfiguration configuration(const std::string& display, KGDisplayCapturePreset preset,
                                                    bool showCursor, VideoPixelFormat pixelFormat);

    // `display` is the X display of the display `displayID`. True when the stream runs; false
    // (keeping nothing) when it cannot be made or started.
    bool start(const std::string& display, uint32_t displayID, KGDisplayCapturePreset preset, bool showCursor,
               std::string* error = nullptr);
    // Asks a running stream to stop and returns; the object lives until the stream has stopped.
    void stop();
    bool isRunning() const;

private:
    explicit KGDirectDisplayStreamCapture(std::shared_ptr<KGVideoPipeline> pipeline);
    void delivered(CaptureFrameStatus status, const VideoFrame& frame);
    void retire(std::unique_ptr<ScreenCaptureStream> stream);

    const std::shared_ptr<KGVideoPipeline> pipeline_;
    mutable std::mutex mutex_;
    std::unique_ptr<ScreenCaptureStream> stream_;
};

// Stops and releases a capture stream off the caller's thread, through the process's
// KGCaptureStreamRetirement: a stream's stop waits for its deliveries, so neither the delivery
// queue nor the main thread may run it.
void retireCaptureStream(std::unique_ptr<ScreenCaptureStream> stream,
                         std::shared_ptr<void> keepAlive = nullptr);

} // namespace lumivane
