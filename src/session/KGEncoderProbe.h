#pragma once
#include <cstdint>
#include <string>

namespace lumivane {

// Whether this machine has an encoder for a codec at a size, asked of the encoder stand-in once
// per codec and size for the life of the process (a "no" is kept as well). Used on the main
// thread by the codec decision; safe from any thread.
namespace KGEncoderProbe {

// The codec type in decimal, "-", width, "x", height: "1752589105-3840x2160".
std::string cacheKey(uint32_t codecType, int32_t width, int32_t height);
bool probeHardwareEncoderSupport(uint32_t codecType, int32_t width, int32_t height);

} // namespace KGEncoderProbe

} // namespace lumivane
