#include "session/KGDirectDisplayStreamCapture.h"

#include "session/KGCaptureStreamRetirement.h"
#include "session/KGVideoPipeline.h"
#include "support/QELLog.h"

namespace lumivane {

void retireCaptureStream(std::unique_ptr<ScreenCaptureStream> stream, std::shared_ptr<void> keepAlive) {
    KGCaptureStreamRetirement::shared().retire(std::move(stream), std::move(keepAlive));
}

std::shared_ptr<KGDirectDisplayStreamCapture>
KGDirectDisplayStreamCapture::make(std::shared_ptr<KGVideoPipeline> pipeline) {
    return std::shared_ptr<KGDirectDisplayStreamCapture>(
        new KGDirectDisplayStreamCapture(std::move(pipeline)));
}

KGDirectDisplayStreamCapture::KGDirectDisplayStreamCapture(std::shared_ptr<KGVideoPipeline> pipeline)
    : pipeline_(std::move(pipeline)) {}

KGDirectDisplayStreamCapture::~KGDirectDisplayStreamCapture() {
    std::unique_ptr<ScreenCaptureStream> stream;
    {
        std::lock_guard lock(mutex_);
        stream = std::move(stream_);
    }
    retireCaptureStream(std::move(stream));
}

ScreenCaptureConfiguration KGDirectDisplayStreamCapture::configuration(const std::string& display,
                                                                       KGDisplayCapturePreset preset,
                                                                       bool showCursor,
                                                                       VideoPixelFormat pixelFormat) {
    const auto& v = values(preset);
    ScreenCaptureConfiguration config;
    config.display = display;
    config.width = v.width;
    config.height = v.height;
    config.pixelFormat = pixelFormat;
    config.showsCursor = showCursor;
    const CMTime minimum = v.directStreamMinimumFrameTime;
    config.minimumFrameInterval = std::chrono::nanoseconds(minimum.value * 1'000'000'000 / minimum.timescale);
    config.queueDepth = queueDepth(preset);
    config.style = CaptureStreamStyle::displayStream;
    return config;
}

bool KGDirectDisplayStreamCapture::start(const std::string& display, uint32_t displayID,
                                         KGDisplayCapturePreset preset, bool showCursor, std::string* error) {
    std::weak_ptr<KGDirectDisplayStreamCapture> weak = weak_from_this();
    ScreenCaptureOutput output;
    output.queue = pipeline_->queue();
    output.onFrame = [weak](CaptureFrameStatus status, const VideoFrame& frame) {
        if (auto self = weak.lock()) self->delivered(status, frame);
    };
    output.onStopWithError = [weak](const std::string& why) {
        auto self = weak.lock();
        if (!self) return;
        KGLog::connection().log("capture: direct stream stopped: " + why);
        self->delivered(CaptureFrameStatus::stopped, VideoFrame{});
    };
    auto config = configuration(display, preset, showCursor, pipeline_->encoderInputFormat());
    config.readGate = pipeline_->readGate();
    auto stream = ScreenCapture::current()->makeStream(config, std::move(output));
    std::string why;
    if (!stream || !stream->start(why)) {
        KGLog::connection().log("capture: direct stream of display " + std::to_string(displayID) +
                                " did not start: " + (stream ? why : std::string("no stream")));
        if (error) *error = stream ? why : "no stream";
        return false;
    }
    std::unique_ptr<ScreenCaptureStream> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::move(stream_);
        stream_ = std::move(stream);
    }
    retireCaptureStream(std::move(previous));
    return true;
}

void KGDirectDisplayStreamCapture::stop() {
    std::unique_ptr<ScreenCaptureStream> stream;
    {
        std::lock_guard lock(mutex_);
        stream = std::move(stream_);
    }
    // The object is kept until the stream has reported its stop.
    retireCaptureStream(std::move(stream), shared_from_this());
}

bool KGDirectDisplayStreamCapture::isRunning() const {
    std::lock_guard lock(mutex_);
    return stream_ != nullptr;
}

void KGDirectDisplayStreamCapture::delivered(CaptureFrameStatus status, const VideoFrame& frame) {
    pipeline_->observeCaptureStatus(KGCaptureHealth::fromDisplayStreamStatus(status));
    if (status == CaptureFrameStatus::complete && frame)
        pipeline_->encodeDisplaySurface(frame, frame.captureTime);
    if (status == CaptureFrameStatus::stopped) {
        std::unique_ptr<ScreenCaptureStream> stream;
        {
            std::lock_guard lock(mutex_);
            stream = std::move(stream_);
        }
        retireCaptureStream(std::move(stream));
    }
}

} // namespace lumivane
