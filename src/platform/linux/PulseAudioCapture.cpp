#include "platform/linux/PulseAudioCapture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace lumivane {

namespace {
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int64_t kFramesPerRead = 480;
} // namespace

bool PulseAudioCapture::start(Deliver deliver, Stopped stopped, std::string* error) {
    stop();
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, kChannels};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(kFramesPerRead * kChannels * sizeof(float));
    int status = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Lumivane", PA_STREAM_RECORD, "@DEFAULT_MONITOR@",
                                      "system sound for the receiver", &spec, nullptr, &attributes, &status);
    if (!stream) {
        // The caller says it once: no server, a server that refuses, nothing to record.
        if (error) *error = pa_strerror(status);
        return false;
    }
    stopping_ = false;
    running_ = true;
    thread_ =
        std::thread([this, stream, deliver = std::move(deliver), stopped = std::move(stopped)]() mutable {
            run(stream, std::move(deliver), std::move(stopped));
        });
    return true;
}

void PulseAudioCapture::run(pa_simple* stream, Deliver deliver, Stopped stopped) {
    const AudioStreamDescription description{kRate, kChannels, AudioSampleFormat::float32, true};
    std::string failure;
    while (!stopping_) {
        AudioSampleBuffer buffer;
        buffer.description = description;
        buffer.frames = kFramesPerRead;
        buffer.planes.emplace_back(kFramesPerRead * kChannels * sizeof(float));
        int status = 0;
        if (pa_simple_read(stream, buffer.planes[0].data(), buffer.planes[0].size(), &status) < 0) {
            failure = pa_strerror(status);
            break;
        }
        if (deliver) deliver(buffer);
    }
    pa_simple_free(stream);
    running_ = false;
    if (!failure.empty() && !stopping_ && stopped) stopped(failure);
}

void PulseAudioCapture::stop() {
    stopping_ = true;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    running_ = false;
}

bool PulseAudioCapture::running() const {
    return running_.load();
}

} // namespace lumivane
