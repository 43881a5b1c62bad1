#pragma once
#include "platform/VideoFrame.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace lumivane {

class CaptureReadGate;
class SerialQueue;

// The status that comes with every delivery, as ScreenCaptureKit and the display stream report
// it. Only `complete` carries a picture. The display-stream style reports complete, idle, blank
// and stopped; the ScreenCaptureKit style also reports started (once, first) and suspended.
enum class CaptureFrameStatus { complete, idle, blank, suspended, started, stopped };

const char* captureFrameStatusName(CaptureFrameStatus status);

enum class CaptureStreamStyle { screenCaptureKit, displayStream };

// What one capture stream reads and produces.
struct ScreenCaptureConfiguration {
    // The X display to read (":N"); its root window is captured. The synthetic source ignores it.
    std::string display;
    // Output size in pixels. With `scalesToFit` the screen is scaled into it keeping its aspect
    // ratio (black bars where the ratios differ); without it, it is scaled to fill.
    int width = 1920;
    int height = 1080;
    bool scalesToFit = true;
    VideoPixelFormat pixelFormat = VideoPixelFormat::nv12;
    bool showsCursor = true;
    // The capture reads the screen at most once per interval.
    std::chrono::nanoseconds minimumFrameInterval = std::chrono::nanoseconds(1'000'000'000 / 60);
    // Pictures that may be held by the receiver of the deliveries at once; when all are held the
    // capture skips reading rather than queueing (1 or more; values below 1 count as 1).
    int64_t queueDepth = 3;
    CaptureStreamStyle style = CaptureStreamStyle::screenCaptureKit;
    // The sound output slot: asks for the sound of the captured screen's machine.
    bool capturesAudio = false;
    // When the one who takes the pictures will next want one; absent: whenever the screen changes.
    std::shared_ptr<CaptureReadGate> readGate;
};

// Interleaved 32-bit float samples of the captured sound.
struct CapturedAudio {
    std::span<const float> samples;
    int sampleRate = 48000;
    int channels = 2;
    std::chrono::nanoseconds captureTime{0};
};

// Where a stream delivers. Every handler is optional. Deliveries run on `queue` when one is given
// (the pipeline's serial queue), otherwise on the capture's own thread; they never overlap.
struct ScreenCaptureOutput {
    std::shared_ptr<SerialQueue> queue;
    // `frame` is empty unless the status is complete.
    std::function<void(CaptureFrameStatus status, const VideoFrame& frame)> onFrame;
    std::function<void(const CapturedAudio& audio)> onAudio;
    // The stream stopped by itself (the display went away, the X connection broke). Called once;
    // no frames follow it.
    std::function<void(const std::string& error)> onStopWithError;
};

// One running capture of one screen.
class ScreenCaptureStream {
public:
    virtual ~ScreenCaptureStream() = default;
    // Opens the display and starts the capture thread. False with `error` when the display cannot
    // be read at all (no server, no shared memory); nothing is delivered then.
    virtual bool start(std::string& error) = 0;
    // Stops capturing; the last delivery is a `stopped` status. Waits for the capture thread and
    // for the queue's pending deliveries to end, so nothing is delivered after it returns; never
    // call it from a handler (without a queue they run on the capture's threads). Safe to call
    // twice; the destructor calls it.
    virtual void stop() = 0;
    // Counters since start, for statistics and benchmarks.
    struct Counters {
        int64_t delivered = 0;        // complete frames handed out
        int64_t idle = 0;             // ticks with nothing changed
        int64_t skippedQueueFull = 0; // ticks skipped: every picture held, or the conversion still busy
    };
    virtual Counters counters() const = 0;
    virtual const ScreenCaptureConfiguration& configuration() const = 0;
};

// The capture service: makes streams. The process-wide backend is the installed one
// (PlatformBackends.h) unless a test replaced it.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    virtual std::unique_ptr<ScreenCaptureStream> makeStream(const ScreenCaptureConfiguration& configuration,
                                                            ScreenCaptureOutput output) = 0;

    static std::shared_ptr<ScreenCapture> current();
    // Returns the previous backend; nullptr goes back to the installed backend.
    static std::shared_ptr<ScreenCapture> setCurrent(std::shared_ptr<ScreenCapture> capture);
};

} // namespace lumivane
