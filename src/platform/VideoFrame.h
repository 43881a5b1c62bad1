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

// When a picture passed the stages before the encoder (system uptime; 0 where a capture does not
// tell): the drawing it shows was first noticed, the screen read ended, the conversion ended, and it
// reached the pipeline. They let a picture's delay be told stage by stage.
struct CaptureStageTimes {
    std::chrono::nanoseconds noticed{0};
    std::chrono::nanoseconds read{0};
    std::chrono::nanoseconds converted{0};
    std::chrono::nanoseconds queued{0};
};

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
    CaptureStageTimes stages;

    int width() const;
    int height() const;
    VideoPixelFormat format() const;
    explicit operator bool() const { return picture != nullptr; }
};

// A fresh picture of the given size and format with its own buffers (rows aligned for SIMD).
// Absent when the allocation fails.
std::shared_ptr<AVFrame> makeVideoPicture(int width, int height, VideoPixelFormat format);

} // namespace lumivane
