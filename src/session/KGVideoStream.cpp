#include "session/KGVideoStream.h"

#include "session/KGDirectDisplayStreamCapture.h"
#include "session/KGScreenCaptureKitCapture.h"
#include "support/QELLog.h"

namespace lumivane {

std::unique_ptr<KGVideoStream> KGVideoStream::start(Request request, std::string& error) {
    KGVideoPipeline::Configuration config;
    config.preset = request.preset;
    config.codecType = request.codecType;
    config.connection = request.link;
    config.displayName = request.displayName;
    config.displayID = request.displayID;
    config.usesRawNV12 = request.rawNV12;
    config.onFirstFrame = std::move(request.onFirstFrame);
    config.ackSent = request.ackSent;
    config.queue = request.queue;
    auto pipeline = KGVideoPipeline::make(std::move(config));
    if (!request.link || !pipeline->startSync()) {
        error = request.link ? "no encoder for the stream" : "no link";
        return nullptr;
    }

    std::unique_ptr<KGVideoStream> stream(new KGVideoStream);
    stream->path_ = request.path;
    stream->pipeline_ = pipeline;
    if (request.path == Path::directStream) {
        auto direct = KGDirectDisplayStreamCapture::make(pipeline);
        if (!direct->start(request.display, request.displayID, request.preset, !request.hidesPointer,
                           &error)) {
            pipeline->stopSync();
            return nullptr;
        }
        stream->direct_ = std::move(direct);
        return stream;
    }

    auto delegate = std::make_shared<KGCaptureDelegate>();
    delegate->onFrameStatus = [pipeline](KGCaptureHealth::State state) {
        pipeline->observeCaptureStatus(state);
    };
    delegate->onFrame = [pipeline](const VideoFrame& frame) { pipeline->encode(frame); };
    delegate->onAudio = std::move(request.onAudio);
    delegate->onError = [onError = std::move(request.onCaptureError)](const std::string& why) {
        KGLog::connection().log("capture: stream stopped with error: " + why);
        if (onError) onError(why);
    };
    KGScreenCaptureKitRequest sck;
    sck.display = request.display;
    sck.preset = request.preset;
    sck.rawNV12 = request.rawNV12;
    sck.bgra = request.bgra;
    sck.hidesPointer = request.hidesPointer;
    sck.capturesAudio = request.capturesAudio;
    sck.yuvFormat = pipeline->encoderInputFormat();
    auto streamConfiguration = screenCaptureKitConfiguration(sck);
    streamConfiguration.readGate = pipeline->readGate();
    auto capture = ScreenCapture::current()->makeStream(
        streamConfiguration, delegate->output(pipeline->queue(), request.capturesAudio));
    std::string why;
    if (!capture || !capture->start(why)) {
        error = capture ? why : "no capture stream";
        delegate->detach();
        retireCaptureStream(std::move(capture));
        pipeline->stopSync();
        return nullptr;
    }
    stream->delegate_ = std::move(delegate);
    stream->stream_ = std::move(capture);
    return stream;
}

KGVideoStream::~KGVideoStream() {
    stop();
}

void KGVideoStream::stop() {
    if (stopped_) return;
    stopped_ = true;
    if (direct_) direct_->stop();
    // The stream's stop waits for its last deliveries on the pipeline queue; the queue never waits
    // for this thread, so this cannot deadlock.
    if (stream_) stream_->stop();
    stream_.reset();
    pipeline_->stopSync();
}

ScreenCaptureStream::Counters KGVideoStream::captureCounters() const {
    return stream_ ? stream_->counters() : ScreenCaptureStream::Counters{};
}

} // namespace lumivane
