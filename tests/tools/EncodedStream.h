// Real H.264 / HEVC frames for the receiver's tests, laid out the way the sender sends them:
// a parameter-set payload (0x20) for each key frame and length-prefixed units per frame (0x21).
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace lumivane::testkit {

struct EncodedFrame {
    std::optional<std::vector<uint8_t>> parameterSets; // present for key frames
    std::vector<uint8_t> frame;
};

enum class TestCodec { h264, hevc };
inline void PrintTo(TestCodec codec, std::ostream* os) {
    *os << (codec == TestCodec::h264 ? "H.264" : "HEVC");
}

// Encodes `count` frames of a moving gradient at width x height, a key frame every `keyEvery`.
// Empty when the encoder is missing.
std::vector<EncodedFrame> encodeTestStream(TestCodec codec, int width, int height, int count, int keyEvery);

// A raw NV12 frame payload (0x22) of one flat colour, rows padded to `stride`.
std::vector<uint8_t> rawNv12Payload(uint32_t width, uint32_t height, uint32_t stride, uint8_t y, uint8_t u,
                                    uint8_t v);

} // namespace lumivane::testkit
