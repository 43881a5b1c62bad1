#pragma once
#include <chrono>
#include <cstdint>
#include <memory>

extern "C" {
struct AVFrame;
}

namespace lumivane {

// Pixel layouts a captured picture can have. NV12 is what the pipeline asks for by default;
// YUV 4:2:0 planar is what libx265 reads, so the capture can produce it directly instead of the
// encoder converting again.
enum class VideoPixelFormat { bgra, nv12, yuv420p };

const char* videoPixelFormatName(VideoPixelFormat format);

// One captured picture on its way from the capture to the encoder. The AVFrame is shared, not
// copied: the capture converts into a frame of its pool once, and the frame goes back to that
// pool when the last holder lets it go (which is how the capture's queue depth is enforced).
struct VideoFrame {
    std::shared_ptr<AVFrame> picture;
    // System uptime at which the screen was read: carried to the encoded frame, so statistics
    // can tell a slow encoder from a slow link.
    std::chrono::nanoseconds captureTime{0};
    // Counts the frames a stream delivered, from 1.
    int64_t sequence = 0;

    int width() const;
    int height() const;
    VideoPixelFormat format() const;
    explicit operator bool() const { return picture != nullptr; }
};

// A fresh picture of the given size and format with its own buffers (rows aligned for SIMD).
// Absent when the allocation fails.
std::shared_ptr<AVFrame> makeVideoPicture(int width, int height, VideoPixelFormat format);

} // namespace lumivane
