// Fakes for the pipeline's neighbours: an encoder whose outputs the test controls, a transport
// that records packets and completes sends when told, and pictures of any size.
#pragma once
#include "link/QELPacketTransport.h"
#include "platform/VideoEncoder.h"
#include "platform/VideoFrame.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumivane::pipelinetest {

// Encoded frames: a key frame every `keyEvery` outputs (the first is one), with three units.
class FakeEncoderFactory : public VideoEncoderFactory {
public:
    struct Control {
        std::mutex mutex;
        bool holdOutputs = false; // keep outputs until release() is called
        int failEvery = 0;        // every n-th frame comes back as an error
        int keyEvery = 4;
        bool refuse = false; // makeEncoder fails
        bool busy = false;   // encode turns frames away, as a busy encoder does
        int turnedAway = 0;
        std::vector<VideoFrame> submitted; // without their pictures
        std::deque<std::function<void()>> held;
        VideoEncoderSettings lastSettings;
    };
    std::shared_ptr<Control> control = std::make_shared<Control>();

    std::unique_ptr<VideoEncoder> makeEncoder(const VideoEncoderSettings& settings,
                                              VideoEncoder::OutputHandler onOutput,
                                              std::string& error) override;
    bool canEncode(VideoCodec, int, int) override { return true; }

    // Lets held outputs come out, at most `count`; the number released.
    size_t release(size_t count = SIZE_MAX);
    size_t submittedCount();
};

// Records every packet a link hands over; completions wait until complete() is called.
class RecordingTransport : public QELPacketTransport {
public:
    void send(std::vector<uint8_t> content, NetContentContext context, bool isComplete,
              NetSendCompletion completion) override;
    void cancel() override {}

    std::vector<std::vector<uint8_t>> packets();
    std::vector<uint8_t> types();
    // Runs the waiting completions (on the calling thread) and gives pool buffers back.
    size_t complete();

private:
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> packets_;
    std::vector<std::pair<NetSendCompletion, std::vector<uint8_t>>> waiting_;
};

VideoFrame picture(int width, int height, std::chrono::nanoseconds captureTime, int64_t sequence);

} // namespace lumivane::pipelinetest
