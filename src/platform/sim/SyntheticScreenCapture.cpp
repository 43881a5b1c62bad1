#include "platform/sim/SyntheticScreenCapture.h"

#include "platform/CaptureTimeCode.h"
#include "platform/Clock.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>
#include <pthread.h>

namespace lumivane {

namespace {

void fillRect(AVFrame& picture, int x, int y, int width, int height, uint8_t luma, uint32_t bgra) {
    if (picture.format == AV_PIX_FMT_BGRA) {
        for (int row = y; row < y + height; ++row) {
            auto* pixels =
                reinterpret_cast<uint32_t*>(picture.data[0] + size_t(row) * size_t(picture.linesize[0]));
            std::fill(pixels + x, pixels + x + width, bgra);
        }
        return;
    }
    for (int row = y; row < y + height; ++row)
        std::memset(picture.data[0] + size_t(row) * size_t(picture.linesize[0]) + size_t(x), luma,
                    size_t(width));
    // Neutral chroma, so the block reads the same in every layout.
    const int cx = x / 2, cy = y / 2, cw = (width + 1) / 2, ch = (height + 1) / 2;
    for (int row = cy; row < cy + ch; ++row) {
        if (picture.format == AV_PIX_FMT_NV12)
            std::memset(picture.data[1] + size_t(row) * size_t(picture.linesize[1]) + size_t(cx) * 2, 128,
                        size_t(cw) * 2);
        else
            for (int plane = 1; plane < 3; ++plane)
                std::memset(picture.data[plane] + size_t(row) * size_t(picture.linesize[plane]) + size_t(cx),
                            128, size_t(cw));
    }
}

// A diagonal gradient with a grid: enough detail that the encoder has work to do.
void drawBackground(AVFrame& picture) {
    const int w = picture.width, h = picture.height;
    if (picture.format == AV_PIX_FMT_BGRA) {
        for (int y = 0; y < h; ++y) {
            auto* row =
                reinterpret_cast<uint32_t*>(picture.data[0] + size_t(y) * size_t(picture.linesize[0]));
            for (int x = 0; x < w; ++x) {
                const uint32_t v = (x % 64 == 0 || y % 64 == 0) ? 230 : uint32_t((x + y) * 200 / (w + h));
                row[x] = 0xFF000000u | v << 16 | (255 - v) << 8 | uint32_t(x * 255 / w);
            }
        }
        return;
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = picture.data[0] + size_t(y) * size_t(picture.linesize[0]);
        for (int x = 0; x < w; ++x)
            row[x] = (x % 64 == 0 || y % 64 == 0) ? 220 : uint8_t(32 + (x + y) * 160 / (w + h));
    }
    for (int y = 0; y < (h + 1) / 2; ++y) {
        if (picture.format == AV_PIX_FMT_NV12) {
            uint8_t* row = picture.data[1] + size_t(y) * size_t(picture.linesize[1]);
            for (int x = 0; x < (w + 1) / 2; ++x) {
                row[2 * x] = uint8_t(96 + x * 64 / w);
                row[2 * x + 1] = uint8_t(160 - y * 64 / h);
            }
        } else {
            for (int x = 0; x < (w + 1) / 2; ++x) {
                picture.data[1][size_t(y) * size_t(picture.linesize[1]) + size_t(x)] =
                    uint8_t(96 + x * 64 / w);
                picture.data[2][size_t(y) * size_t(picture.linesize[2]) + size_t(x)] =
                    uint8_t(160 - y * 64 / h);
            }
        }
    }
}

} // namespace

std::unique_ptr<ScreenCaptureStream>
SyntheticScreenCapture::makeStream(const ScreenCaptureConfiguration& configuration,
                                   ScreenCaptureOutput output) {
    return std::make_unique<SyntheticScreenCaptureStream>(configuration, std::move(output), control_);
}

void SyntheticScreenCapture::setPaused(bool paused) {
    std::lock_guard lock(control_->mutex);
    control_->paused = paused;
}

void SyntheticScreenCapture::setStartError(std::string error) {
    std::lock_guard lock(control_->mutex);
    control_->startError = std::move(error);
}

void SyntheticScreenCapture::stopStreamsWithError(std::string error) {
    std::lock_guard lock(control_->mutex);
    control_->stopError = std::move(error);
}

SyntheticScreenCaptureStream::SyntheticScreenCaptureStream(const ScreenCaptureConfiguration& configuration,
                                                           ScreenCaptureOutput output,
                                                           std::shared_ptr<SyntheticCaptureControl> control)
    : configuration_(configuration), delivery_(std::move(output), configuration.style),
      control_(std::move(control)) {}

SyntheticScreenCaptureStream::~SyntheticScreenCaptureStream() {
    stop();
}

bool SyntheticScreenCaptureStream::start(std::string& error) {
    {
        std::lock_guard lock(control_->mutex);
        if (!control_->startError.empty()) {
            error = control_->startError;
            return false;
        }
    }
    if (running_ || stopping_) {
        error = "the stream was already started";
        return false;
    }
    if (configuration_.width < 2 || configuration_.height < 2 || configuration_.width % 2 ||
        configuration_.height % 2) {
        error = "the capture size must be even and at least 2 x 2";
        return false;
    }
    pool_ = CapturePicturePool::make(configuration_.width, configuration_.height, configuration_.pixelFormat,
                                     configuration_.queueDepth);
    background_ = makeVideoPicture(configuration_.width, configuration_.height, configuration_.pixelFormat);
    if (!background_) {
        error = "out of memory";
        return false;
    }
    drawBackground(*background_);
    running_ = true;
    delivery_.started();
    thread_ = std::thread([this] { run(); });
    return true;
}

void SyntheticScreenCaptureStream::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (running_) delivery_.stopped();
    delivery_.drain();
}

void SyntheticScreenCaptureStream::run() {
    pthread_setname_np(pthread_self(), "Lumivane grab"); // 15 bytes at most, or no name is set
    const auto interval = std::max(configuration_.minimumFrameInterval, std::chrono::nanoseconds(1'000'000));
    auto next = Clock::system().uptime();
    int64_t step = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            const auto wait = next - Clock::system().uptime();
            if (wait > wait.zero()) wake_.wait_for(lock, wait, [&] { return stopping_; });
            if (stopping_) return;
        }
        next = std::max(next + interval, Clock::system().uptime());
        bool paused = false;
        std::string stopError;
        {
            std::lock_guard lock(control_->mutex);
            paused = control_->paused;
            stopError = control_->stopError;
        }
        if (!stopError.empty()) {
            delivery_.stopped(stopError);
            return;
        }
        if (paused) {
            delivery_.idle();
            continue;
        }
        auto picture = pool_->acquire();
        if (!picture) {
            delivery_.skipped();
            continue;
        }
        const auto captureTime = Clock::system().uptime();
        draw(*picture, step++, captureTime);
        VideoFrame frame;
        frame.picture = std::move(picture);
        frame.captureTime = captureTime;
        delivery_.frame(std::move(frame));
    }
}

void SyntheticScreenCaptureStream::draw(AVFrame& picture, int64_t step,
                                        std::chrono::nanoseconds captureTime) {
    av_frame_copy(&picture, background_.get());
    const int w = picture.width, h = picture.height;
    const int barWidth = std::max(2, (w / 8) & ~1);
    const int travel = std::max(2, w - barWidth);
    const int x = int((step * std::max(2, (w / 120) & ~1)) % travel) & ~1;
    fillRect(picture, x, 0, barWidth, h, 200, 0xFFE0E0E0u);
    const uint64_t micros = uint64_t(captureTime.count() / 1000);
    const int side = CaptureTimeCode::codeSize(w);
    if (w >= side && h >= side) {
        fillRect(picture, 0, 0, side, side, 16, 0xFF000000u);
        if (picture.format == AV_PIX_FMT_BGRA)
            CaptureTimeCode::writeBGRA(picture.data[0], picture.linesize[0], w, h, micros);
        else
            CaptureTimeCode::writeLuma(picture.data[0], picture.linesize[0], w, h, micros);
    }
}

} // namespace lumivane
