#include "platform/sim/ToneAudioCapture.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace lumivane {

AudioSampleBuffer ToneAudioCapture::makeBuffer(const Options& options, int64_t first, int64_t frames) {
    const auto& d = options.description;
    AudioSampleBuffer buffer;
    buffer.description = d;
    buffer.frames = frames;
    const size_t planeCount = d.interleaved ? 1 : static_cast<size_t>(d.channels);
    const size_t samplesPerPlane = static_cast<size_t>(frames) * (d.interleaved ? d.channels : 1);
    buffer.planes.assign(planeCount, std::vector<uint8_t>(samplesPerPlane * d.bytesPerSample()));
    for (int64_t f = 0; f < frames; ++f) {
        const double value = options.amplitude * std::sin(2 * std::numbers::pi * options.frequency *
                                                          double(first + f) / d.sampleRate);
        for (int c = 0; c < d.channels; ++c) {
            auto& plane = buffer.planes[d.interleaved ? 0 : c];
            const size_t index = d.interleaved ? size_t(f) * d.channels + c : size_t(f);
            if (d.format == AudioSampleFormat::float32) {
                const float sample = static_cast<float>(value);
                std::memcpy(plane.data() + index * 4, &sample, 4);
            } else {
                const auto sample = static_cast<int16_t>(std::lround(value * 32767));
                std::memcpy(plane.data() + index * 2, &sample, 2);
            }
        }
    }
    return buffer;
}

void ToneAudioCapture::start(Deliver deliver, Started started, Stopped stopped) {
    if (running_) {
        if (started) started(std::string("the tone is already playing"));
        return;
    }
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard lock(mutex_);
        done_ = false;
        failure_.reset();
    }
    delivered_ = 0;
    stopping_ = false;
    running_ = true;
    thread_ = std::thread([this, deliver = std::move(deliver), started = std::move(started),
                           stopped = std::move(stopped)]() mutable {
        run(std::move(deliver), std::move(started), std::move(stopped));
    });
}

void ToneAudioCapture::run(Deliver deliver, Started started, Stopped stopped) {
    if (started && !stopping_) started(std::nullopt);
    const auto bufferTime =
        std::chrono::duration<double>(double(options_.framesPerBuffer) / options_.description.sampleRate);
    auto next = std::chrono::steady_clock::now();
    int64_t frame = 0;
    std::unique_lock lock(mutex_);
    while (!stopping_ && !failure_) {
        int64_t frames = options_.framesPerBuffer;
        if (options_.totalFrames) frames = std::min(frames, *options_.totalFrames - frame);
        if (frames <= 0) break;
        lock.unlock();
        auto buffer = makeBuffer(options_, frame, frames);
        if (deliver) deliver(buffer);
        frame += frames;
        delivered_ = frame;
        lock.lock();
        if (options_.paced) {
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(bufferTime);
            changed_.wait_until(lock, next, [this] { return stopping_ || failure_.has_value(); });
        }
    }
    done_ = true;
    auto failure = failure_;
    lock.unlock();
    changed_.notify_all();
    running_ = false;
    if (failure && stopped) stopped(*failure);
}

bool ToneAudioCapture::waitUntilDone(std::chrono::milliseconds timeout) {
    if (!options_.totalFrames) return false;
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return done_; });
}

void ToneAudioCapture::failNow(const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        failure_ = message;
    }
    changed_.notify_all();
}

void ToneAudioCapture::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    running_ = false;
}

} // namespace lumivane
