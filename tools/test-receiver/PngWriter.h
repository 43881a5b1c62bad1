#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern "C" {
struct AVFrame;
}

namespace lumivane::testreceiver {

// Decoded pictures as PNG files, through libswscale (to RGB) and libavcodec's PNG encoder.
namespace PngWriter {

// The PNG bytes of any picture libswscale can read, or no value with `error` set.
std::optional<std::vector<uint8_t>> encode(const AVFrame& frame, std::string& error);

// Writes the picture atomically to `path` (mode 0644).
bool write(const AVFrame& frame, const std::filesystem::path& path, std::string& error);

} // namespace PngWriter

} // namespace lumivane::testreceiver
