#include "platform/linux/LibavVideoEncoder.h"

#include "platform/AvPixelFormat.h"

#include "platform/Clock.h"
#include "platform/linux/NalUnits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <pthread.h>

namespace lumivane {

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool attachVaapiFrames(AVCodecContext* context, AVBufferRef** device, std::string& error) {
    int rc = av_hwdevice_ctx_create(device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
    if (rc < 0) {
        error = "no VAAPI device: " + avError(rc);
        return false;
    }
    AVBufferRef* frames = av_hwframe_ctx_alloc(*device);
    if (!frames) {
        error = "no VAAPI frames";
        return false;
    }
    auto* framesContext = reinterpret_cast<AVHWFramesContext*>(frames->data);
    framesContext->format = AV_PIX_FMT_VAAPI;
    framesContext->sw_format = AV_PIX_FMT_NV12;
    framesContext->width = context->width;
    framesContext->height = context->height;
    framesContext->initial_pool_size = 4;
    rc = av_hwframe_ctx_init(frames);
    if (rc < 0) {
        av_buffer_unref(&frames);
        error = "VAAPI surfaces: " + avError(rc);
        return false;
    }
    context->hw_frames_ctx = frames;
    context->pix_fmt = AV_PIX_FMT_VAAPI;
    return true;
}

} // namespace

LibavEncoderSession::~LibavEncoderSession() {
    avcodec_free_context(&context_);
    av_buffer_unref(&device_);
    av_frame_free(&sendFrame_);
    av_frame_free(&converted_);
    av_frame_free(&hardware_);
    sws_freeContext(converter_);
}

std::unique_ptr<LibavEncoderSession> LibavEncoderSession::open(const LibavEncoderChoice& choice,
                                                               const VideoEncoderSettings& settings,
                                                               std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.name);
    if (!codec) {
        error = std::string(choice.name) + " is not available";
        return nullptr;
    }
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2) {
        error = "unsupported size";
        return nullptr;
    }
    std::unique_ptr<LibavEncoderSession> session(new LibavEncoderSession(choice));
    session->context_ = avcodec_alloc_context3(codec);
    session->sendFrame_ = av_frame_alloc();
    if (!session->context_ || !session->sendFrame_) {
        error = "out of memory";
        return nullptr;
    }
    AVDictionary* options = nullptr;
    configureLibavEncoder(choice, settings, session->context_, &options);
    session->context_->pix_fmt = avFormat(choice.input);
    if (choice.hardware && !attachVaapiFrames(session->context_, &session->device_, error)) {
        av_dict_free(&options);
        return nullptr;
    }
    const int rc = avcodec_open2(session->context_, codec, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = std::string(choice.name) + " did not open: " + avError(rc);
        return nullptr;
    }
    const auto* context = session->context_;
    session->parameterSets_ = parameterSetsFromHeader(
        choice.codec,
        std::span<const uint8_t>(context->extradata, size_t(std::max(0, context->extradata_size))));
    if (session->parameterSets_.units.empty()) {
        error = std::string(choice.name) + " gave no parameter sets";
        return nullptr;
    }
    return session;
}

const AVFrame* LibavEncoderSession::prepareInput(const AVFrame& frame, std::string& error) {
    const AVPixelFormat wanted = avFormat(choice_.input);
    if (frame.format == wanted && frame.width == context_->width && frame.height == context_->height)
        return &frame;
    // A capture set up for another layout or size: one more conversion, kept out of the usual path.
    converter_ = sws_getCachedContext(converter_, frame.width, frame.height, AVPixelFormat(frame.format),
                                      context_->width, context_->height, wanted, SWS_BILINEAR, nullptr,
                                      nullptr, nullptr);
    if (!converted_) {
        converted_ = av_frame_alloc();
        converted_->format = wanted;
        converted_->width = context_->width;
        converted_->height = context_->height;
        if (av_frame_get_buffer(converted_, 64) < 0) av_frame_free(&converted_);
    }
    if (!converter_ || !converted_) {
        error = "cannot convert the frame";
        return nullptr;
    }
    sws_scale(converter_, frame.data, frame.linesize, 0, frame.height, converted_->data,
              converted_->linesize);
    return converted_;
}

std::vector<std::shared_ptr<AVPacket>> LibavEncoderSession::encode(const AVFrame& frame, bool forceKeyFrame,
                                                                   int64_t pts, std::string& error) {
    std::vector<std::shared_ptr<AVPacket>> packets;
    const AVFrame* input = prepareInput(frame, error);
    if (!input) return packets;
    int rc = 0;
    if (choice_.hardware) {
        if (!hardware_) hardware_ = av_frame_alloc();
        av_frame_unref(hardware_);
        rc = av_hwframe_get_buffer(context_->hw_frames_ctx, hardware_, 0);
        if (rc >= 0) rc = av_hwframe_transfer_data(hardware_, input, 0);
        if (rc >= 0) rc = av_frame_ref(sendFrame_, hardware_);
    } else {
        rc = av_frame_ref(sendFrame_, input);
    }
    if (rc < 0) {
        error = "frame not accepted: " + avError(rc);
        return packets;
    }
    sendFrame_->pts = pts;
    sendFrame_->pict_type = forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    rc = avcodec_send_frame(context_, sendFrame_);
    av_frame_unref(sendFrame_);
    if (rc < 0) {
        error = "encoding failed: " + avError(rc);
        return packets;
    }
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (!packet) break;
        rc = avcodec_receive_packet(context_, packet);
        if (rc < 0) {
            av_packet_free(&packet);
            if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) error = "encoding failed: " + avError(rc);
            break;
        }
        packets.emplace_back(packet, [](AVPacket* p) { av_packet_free(&p); });
    }
    return packets;
}

LibavVideoEncoder::LibavVideoEncoder(std::unique_ptr<LibavEncoderSession> session,
                                     const VideoEncoderSettings& settings, OutputHandler onOutput)
    : session_(std::move(session)), settings_(settings), onOutput_(std::move(onOutput)) {
    if (!session_->choice().hardware) live_.emplace();
    thread_ = std::thread([this] { run(); });
}

LibavVideoEncoder::~LibavVideoEncoder() {
    stop();
}

VideoEncodeResult LibavVideoEncoder::encode(const VideoFrame& frame) {
    if (!frame) return VideoEncodeResult::stopped;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return VideoEncodeResult::stopped;
        if (busy_) return VideoEncodeResult::busy;
        busy_ = true;
        next_ = Submitted{frame, Clock::system().uptime(), keyFrameRequested_};
        keyFrameRequested_ = false;
    }
    wake_.notify_one();
    return VideoEncodeResult::accepted;
}

void LibavVideoEncoder::requestKeyFrame() {
    std::lock_guard lock(mutex_);
    keyFrameRequested_ = true;
}

void LibavVideoEncoder::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        next_.reset();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LibavVideoEncoder::run() {
    pthread_setname_np(pthread_self(), "Lumivane encode");
    for (;;) {
        Submitted item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || next_.has_value(); });
            if (stopping_) return;
            item = std::move(*next_);
            next_.reset();
        }
        auto outputs = encodeOne(item);
        {
            // Free before the outputs go, so a caller that hears of them finds the encoder free.
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        for (auto& output : outputs)
            if (onOutput_) onOutput_(std::move(output));
    }
}

std::vector<VideoEncoderOutput> LibavVideoEncoder::encodeOne(Submitted& item) {
    std::vector<VideoEncoderOutput> outputs;
    std::string error;
    const int64_t pts = nextPts_++;
    const auto startTime = Clock::system().uptime();
    auto packets = session_->encode(*item.frame.picture, item.keyFrame, pts, error);
    // The capture's picture goes back to its pool as soon as the encoder has read it.
    const auto captureTime = item.frame.captureTime;
    const auto sequence = item.frame.sequence;
    const auto stages = item.frame.stages;
    item.frame = {};
    if (packets.empty()) {
        VideoEncoderOutput output;
        output.error = error.empty() ? "the encoder gave no packet" : error;
        output.captureTime = captureTime;
        output.submitTime = item.submitTime;
        outputs.push_back(std::move(output));
        return outputs;
    }
    const auto outputTime = Clock::system().uptime();
    for (auto& packet : packets) {
        EncodedVideoFrame frame;
        frame.units =
            frameUnits(settings_.codec, std::span<const uint8_t>(packet->data, size_t(packet->size)));
        frame.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        frame.packet = std::move(packet);
        frame.captureTime = captureTime;
        frame.sequence = sequence;
        frame.submitTime = item.submitTime;
        frame.startTime = startTime;
        frame.outputTime = outputTime;
        frame.stages = stages;
        VideoEncoderOutput output;
        output.captureTime = captureTime;
        output.submitTime = item.submitTime;
        output.frame = std::move(frame);
        outputs.push_back(std::move(output));
    }
    return outputs;
}

} // namespace lumivane
