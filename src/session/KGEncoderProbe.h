#pragma once
#include <cstdint>
#include <string>

namespace lumivane {

// Whether this machine can encode a codec at a size, asked of the encoder stand-ins. Used on the
// main thread by the codec decision; safe from any thread; never waits for a measurement.
namespace KGEncoderProbe {

// The codec type in decimal, "-", width, "x", height: "1752589105-3840x2160".
std::string cacheKey(uint32_t codecType, int32_t width, int32_t height);
// In real time at the stream's rate: a hardware encoder, or a software one whose measured run
// keeps the rate with a margin (RealtimeEncoderProbe).
bool probeHardwareEncoderSupport(uint32_t codecType, int32_t width, int32_t height, int32_t framesPerSecond);
// At all, in real time or not.
bool canEncode(uint32_t codecType, int32_t width, int32_t height);
// "libx265 measured 37.2 fps", "hevc_vaapi (hardware)", "libx264 not measured yet": what the
// answers stand on, for the log.
std::string describe(uint32_t codecType, int32_t width, int32_t height);

} // namespace KGEncoderProbe

} // namespace lumivane
