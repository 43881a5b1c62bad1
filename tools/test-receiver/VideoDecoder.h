#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
}

namespace lumivane::testreceiver {

enum class VideoCodec { h264 = 1, hevc = 2 };

const char* videoCodecName(VideoCodec codec);

// The parameter-set packet (0x20): codec byte, count, then each set as a big-endian length and
// one NAL unit. The count may exceed the sets present (a set the sender could not read is left
// out but still counted), never fall short of them.
struct ParameterSets {
    VideoCodec codec = VideoCodec::h264;
    std::vector<std::vector<uint8_t>> units;

    // No value, with `error` set, for a payload that breaks the layout.
    static std::optional<ParameterSets> parse(std::span<const uint8_t> payload, std::string& error);
};

// The NAL units of a frame packet (0x21): each behind its own 4-byte big-endian length.
// No value, with `error` set, when a length is zero or runs past the end.
std::optional<std::vector<std::span<const uint8_t>>> splitLengthPrefixed(std::span<const uint8_t> payload,
                                                                         std::string& error);

// Whether any unit starts a picture that needs no earlier one (H.264 IDR, HEVC IRAP).
bool containsKeyPicture(VideoCodec codec, const std::vector<std::span<const uint8_t>>& units);

// The raw NV12 frame packet (0x22), checked against its own size before anything is read.
struct RawFrameHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t lumaStride = 0;
    uint32_t chromaStride = 0;

    static constexpr size_t kSize = 17;
    static constexpr uint32_t kMaxSide = 16384;
    static std::optional<RawFrameHeader> parse(std::span<const uint8_t> payload, std::string& error);
};

// Turns the sender's video packets back into pictures with libavcodec. One per connection.
class VideoDecoder {
public:
    using FrameHandler = std::function<void(const AVFrame& frame)>;

    explicit VideoDecoder(FrameHandler onFrame);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Keeps the sets (as Annex B) to go in front of the next frame; opens a decoder for the
    // codec, or a new one when the codec changed. False with `error` when none can be opened.
    bool setParameterSets(const ParameterSets& sets, std::string& error);
    // Decodes one frame's units; the number of pictures that came out, or no value on error.
    std::optional<int> decodeFrame(const std::vector<std::span<const uint8_t>>& units, std::string& error);
    // Hands one raw frame to the handler as an NV12 picture (no decoding involved).
    void deliverRaw(const RawFrameHeader& header, std::span<const uint8_t> payload);

    bool hasDecoder() const { return context_ != nullptr; }
    std::optional<VideoCodec> codec() const { return codec_; }

private:
    void close();
    int receiveFrames(std::string& error);

    FrameHandler onFrame_;
    std::optional<VideoCodec> codec_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<uint8_t> pendingSets_; // Annex B, sent in front of the next frame
    std::vector<uint8_t> annexB_;
};

} // namespace lumivane::testreceiver
