#pragma once
#include "TestReceiverOptions.h"
#include "TestReceiverSummary.h"
#include "VideoDecoder.h"
#include "link/KGMonitorPacketType.h"

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumivane::testreceiver {

// What one connection's packets amount to once they are plain: counts, decoded pictures and
// the stream rules (one acknowledgement, before any video; parameter sets before every key
// frame). Knows nothing of sockets or encryption; one per connection.
class StreamRecorder {
public:
    using Clock = std::chrono::steady_clock;
    using Log = std::function<void(const std::string&)>;

    struct Outcome {
        bool hello = false;    // a hello arrived: time to answer with the profile
        bool teardown = false; // the sender ended the stream
    };

    StreamRecorder(const TestReceiverOptions& options, TestReceiverSummary& summary, Log log);

    Outcome handle(KGMonitorPacketType type, std::span<const uint8_t> payload, Clock::time_point now);

    // Video frames (encoded or raw) of this connection.
    uint64_t videoFrames() const { return videoFrames_; }

private:
    void violation(std::string text);
    void onHello(std::span<const uint8_t> payload);
    void onAcknowledgement(std::span<const uint8_t> payload);
    void onParameterSets(std::span<const uint8_t> payload);
    void onFrame(std::span<const uint8_t> payload, Clock::time_point now);
    void onRawFrame(std::span<const uint8_t> payload, Clock::time_point now);
    void onHeartbeat(std::span<const uint8_t> payload);
    void onPointerImage(std::span<const uint8_t> payload);
    void checkAcknowledged(const char* what);
    void markVideo(size_t bytes, Clock::time_point now);
    void onPicture(const AVFrame& frame, const char* format);
    template <typename Record> void controlRecord(std::span<const uint8_t> payload, const char* what);

    const TestReceiverOptions& options_;
    TestReceiverSummary& summary_;
    Log log_;
    VideoDecoder decoder_;
    const char* pictureFormat_ = "";
    Clock::time_point frameArrived_{}; // the last byte of the frame being decoded

    bool acknowledged_ = false;
    bool setsPending_ = false;
    std::optional<VideoCodec> streamCodec_;
    std::optional<uint64_t> lastBeat_;
    uint64_t videoFrames_ = 0;
    uint64_t streamBytes_ = 0;
    std::optional<Clock::time_point> firstVideoAt_;
    std::optional<Clock::time_point> lastVideoAt_;
    std::vector<uint32_t> perSecond_; // frames in each whole second since the first, for the steady rate
};

} // namespace lumivane::testreceiver
