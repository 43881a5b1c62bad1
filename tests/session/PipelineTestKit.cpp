#include "PipelineTestKit.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

#include <cstring>

namespace lumivane::pipelinetest {

namespace {

class FakeEncoder : public VideoEncoder {
public:
    FakeEncoder(const VideoEncoderSettings& settings, OutputHandler onOutput,
                std::shared_ptr<FakeEncoderFactory::Control> control)
        : settings_(settings), onOutput_(std::move(onOutput)), control_(std::move(control)) {
        sets_.codec = settings.codec;
        sets_.units = {{0x40, 0x01, 0x0C}, {0x42, 0x01, 0x01, 0x60}, {0x44, 0x01, 0xC1}};
        if (settings.codec == VideoCodec::h264) sets_.units = {{0x67, 0x42, 0x00}, {0x68, 0xCE}};
    }

    VideoEncodeResult encode(const VideoFrame& frame) override {
        std::unique_lock lock(control_->mutex);
        if (stopped_) return VideoEncodeResult::stopped;
        if (control_->busy) {
            ++control_->turnedAway;
            return VideoEncodeResult::busy;
        }
        // Like a real encoder, it lets go of the picture once encoded: keeping it would pin the
        // capture's few pooled pictures, and the capture would stop after as many frames.
        VideoFrame record = frame;
        record.picture.reset();
        control_->submitted.push_back(std::move(record));
        const int64_t index = ++count_;
        VideoEncoderOutput output;
        output.captureTime = frame.captureTime;
        output.submitTime = std::chrono::milliseconds(1000);
        const bool fail = control_->failEvery > 0 && index % control_->failEvery == 0;
        if (fail) {
            output.error = "simulated failure";
        } else {
            EncodedVideoFrame encoded;
            AVPacket* raw = av_packet_alloc();
            av_new_packet(raw, 10);
            std::memset(raw->data, int(index & 0x7F), 10);
            encoded.packet = std::shared_ptr<AVPacket>(raw, [](AVPacket* p) { av_packet_free(&p); });
            encoded.units = {{0, 6}, {6, 4}};
            encoded.keyFrame = (index - 1) % control_->keyEvery == 0;
            encoded.captureTime = frame.captureTime;
            encoded.sequence = frame.sequence;
            encoded.submitTime = output.submitTime;
            encoded.outputTime = std::chrono::milliseconds(1000) + std::chrono::microseconds(2500);
            output.frame = std::move(encoded);
        }
        auto deliver = [handler = onOutput_, output = std::move(output)]() mutable {
            handler(std::move(output));
        };
        if (control_->holdOutputs) {
            control_->held.push_back(std::move(deliver));
            return VideoEncodeResult::accepted;
        }
        lock.unlock();
        deliver();
        return VideoEncodeResult::accepted;
    }
    void requestKeyFrame() override {}
    void stop() override {
        std::lock_guard lock(control_->mutex);
        stopped_ = true;
        control_->held.clear();
    }
    const VideoEncoderSettings& settings() const override { return settings_; }
    const VideoParameterSets& parameterSets() const override { return sets_; }
    VideoPixelFormat inputFormat() const override { return VideoPixelFormat::nv12; }
    std::string name() const override { return "fake"; }

private:
    VideoEncoderSettings settings_;
    OutputHandler onOutput_;
    std::shared_ptr<FakeEncoderFactory::Control> control_;
    VideoParameterSets sets_;
    int64_t count_ = 0;
    bool stopped_ = false;
};

} // namespace

std::unique_ptr<VideoEncoder> FakeEncoderFactory::makeEncoder(const VideoEncoderSettings& settings,
                                                              VideoEncoder::OutputHandler onOutput,
                                                              std::string& error) {
    std::lock_guard lock(control->mutex);
    control->lastSettings = settings;
    if (control->refuse) {
        error = "refused";
        return nullptr;
    }
    return std::make_unique<FakeEncoder>(settings, std::move(onOutput), control);
}

size_t FakeEncoderFactory::release(size_t count) {
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(control->mutex);
        while (!control->held.empty() && ready.size() < count) {
            ready.push_back(std::move(control->held.front()));
            control->held.pop_front();
        }
    }
    for (auto& deliver : ready)
        deliver();
    return ready.size();
}

size_t FakeEncoderFactory::submittedCount() {
    std::lock_guard lock(control->mutex);
    return control->submitted.size();
}

void RecordingTransport::send(std::vector<uint8_t> content, NetContentContext, bool,
                              NetSendCompletion completion) {
    std::lock_guard lock(mutex_);
    packets_.push_back(content);
    waiting_.emplace_back(std::move(completion), std::move(content));
}

std::vector<std::vector<uint8_t>> RecordingTransport::packets() {
    std::lock_guard lock(mutex_);
    return packets_;
}

std::vector<uint8_t> RecordingTransport::types() {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> types;
    for (const auto& packet : packets_)
        types.push_back(packet.size() > 4 ? packet[4] : 0);
    return types;
}

size_t RecordingTransport::complete() {
    std::vector<std::pair<NetSendCompletion, std::vector<uint8_t>>> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting.swap(waiting_);
    }
    for (auto& [completion, content] : waiting) {
        if (completion.isContentProcessed()) completion.callback()(std::nullopt);
        if (completion.reclaim()) completion.reclaim()(std::move(content));
    }
    return waiting.size();
}

VideoFrame picture(int width, int height, std::chrono::nanoseconds captureTime, int64_t sequence) {
    VideoFrame frame;
    frame.picture = makeVideoPicture(width, height, VideoPixelFormat::nv12);
    frame.captureTime = captureTime;
    frame.sequence = sequence;
    return frame;
}

} // namespace lumivane::pipelinetest
