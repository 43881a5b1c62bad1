#pragma once
#include "platform/ScreenCapture.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace lumivane {

// The pictures of one stream: at most `depth` out at once, each back in the pool when its last
// holder drops it, so a slow consumer makes the capture skip frames instead of piling them up.
// New pictures start black, so bars left by scale-to-fit stay black.
class CapturePicturePool : public std::enable_shared_from_this<CapturePicturePool> {
public:
    static std::shared_ptr<CapturePicturePool> make(int width, int height, VideoPixelFormat format,
                                                    int64_t depth);
    ~CapturePicturePool();

    // Empty when every picture is out (or an allocation failed).
    std::shared_ptr<AVFrame> acquire();

private:
    CapturePicturePool(int width, int height, VideoPixelFormat format, int depth)
        : width_(width), height_(height), format_(format), depth_(depth) {}
    void giveBack(AVFrame* frame);

    const int width_, height_;
    const VideoPixelFormat format_;
    const int depth_;
    std::mutex mutex_;
    std::vector<AVFrame*> free_;
    int made_ = 0;
};

// Fills a picture with black (video-range black for the YUV layouts).
void fillBlack(AVFrame& picture);

// Hands a stream's statuses and frames to its output: on the output's queue when it has one,
// else inline; keeps the counters; makes sure `stopped` is the last thing delivered.
class CaptureDelivery {
public:
    CaptureDelivery(ScreenCaptureOutput output, CaptureStreamStyle style)
        : output_(std::move(output)), style_(style) {}

    void started();
    void frame(VideoFrame frame);
    void idle();
    void skipped();
    void blank();
    // Nothing to show for now, waiting on something outside (a person's approval), in the
    // ScreenCaptureKit style only.
    void suspended();
    // Delivers `stopped` once and, with an error, reports it through onStopWithError first.
    void stopped(const std::string& error = {});
    // Waits until everything handed to the queue has been delivered.
    void drain();

    ScreenCaptureStream::Counters counters() const;

private:
    void deliver(CaptureFrameStatus status, VideoFrame frame);

    ScreenCaptureOutput output_;
    CaptureStreamStyle style_;
    std::atomic<int64_t> delivered_{0}, idle_{0}, skipped_{0};
    std::atomic<bool> stopped_{false};
};

} // namespace lumivane
