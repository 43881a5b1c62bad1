#include "platform/CaptureStreamCore.h"

#include "platform/SerialQueue.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>

namespace lumivane {

std::shared_ptr<CapturePicturePool> CapturePicturePool::make(int width, int height, VideoPixelFormat format,
                                                             int64_t depth) {
    const int clamped = int(std::clamp<int64_t>(depth, 1, 64));
    return std::shared_ptr<CapturePicturePool>(new CapturePicturePool(width, height, format, clamped));
}

CapturePicturePool::~CapturePicturePool() {
    for (AVFrame* frame : free_)
        av_frame_free(&frame);
}

std::shared_ptr<AVFrame> CapturePicturePool::acquire() {
    AVFrame* frame = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            frame = free_.back();
            free_.pop_back();
        } else if (made_ < depth_) {
            auto fresh = makeVideoPicture(width_, height_, format_);
            if (!fresh) return nullptr;
            fillBlack(*fresh);
            frame = av_frame_alloc();
            if (!frame) return nullptr;
            av_frame_move_ref(frame, fresh.get());
            ++made_;
        } else {
            return nullptr;
        }
    }
    std::weak_ptr<CapturePicturePool> pool = weak_from_this();
    return std::shared_ptr<AVFrame>(frame, [pool](AVFrame* f) {
        if (auto owner = pool.lock())
            owner->giveBack(f);
        else
            av_frame_free(&f);
    });
}

void CapturePicturePool::giveBack(AVFrame* frame) {
    std::lock_guard lock(mutex_);
    free_.push_back(frame);
}

void fillBlack(AVFrame& picture) {
    switch (picture.format) {
    case AV_PIX_FMT_BGRA:
        for (int row = 0; row < picture.height; ++row) {
            auto* pixels =
                reinterpret_cast<uint32_t*>(picture.data[0] + size_t(row) * size_t(picture.linesize[0]));
            std::fill(pixels, pixels + picture.width, 0xFF000000u);
        }
        break;
    case AV_PIX_FMT_NV12:
    case AV_PIX_FMT_YUV420P:
        std::memset(picture.data[0], 16, size_t(picture.linesize[0]) * size_t(picture.height));
        for (int plane = 1; plane < 3 && picture.data[plane]; ++plane)
            std::memset(picture.data[plane], 128,
                        size_t(picture.linesize[plane]) * size_t((picture.height + 1) / 2));
        break;
    default:
        break;
    }
}

void CaptureDelivery::deliver(CaptureFrameStatus status, VideoFrame frame) {
    if (!output_.onFrame) return;
    if (output_.queue)
        output_.queue->async(
            [handler = output_.onFrame, status, frame = std::move(frame)] { handler(status, frame); });
    else
        output_.onFrame(status, frame);
}

void CaptureDelivery::started() {
    if (style_ == CaptureStreamStyle::screenCaptureKit) deliver(CaptureFrameStatus::started, {});
}

void CaptureDelivery::frame(VideoFrame frame) {
    frame.sequence = ++delivered_;
    deliver(CaptureFrameStatus::complete, std::move(frame));
}

void CaptureDelivery::idle() {
    ++idle_;
    deliver(CaptureFrameStatus::idle, {});
}

void CaptureDelivery::skipped() {
    ++skipped_;
}

void CaptureDelivery::blank() {
    deliver(CaptureFrameStatus::blank, {});
}

void CaptureDelivery::suspended() {
    if (style_ == CaptureStreamStyle::screenCaptureKit) deliver(CaptureFrameStatus::suspended, {});
}

void CaptureDelivery::stopped(const std::string& error) {
    if (stopped_.exchange(true)) return;
    if (!error.empty() && output_.onStopWithError) {
        if (output_.queue)
            output_.queue->async([handler = output_.onStopWithError, error] { handler(error); });
        else
            output_.onStopWithError(error);
    }
    deliver(CaptureFrameStatus::stopped, {});
}

void CaptureDelivery::drain() {
    if (output_.queue) output_.queue->sync([] {});
}

ScreenCaptureStream::Counters CaptureDelivery::counters() const {
    return {delivered_.load(), idle_.load(), skipped_.load()};
}

} // namespace lumivane
