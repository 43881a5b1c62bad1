#include "platform/linux/PulseAudioCapture.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

namespace lumivane {

namespace {
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int64_t kFramesPerRead = 480;
constexpr size_t kBytesPerRead = size_t(kFramesPerRead) * kChannels * sizeof(float);

// The context and the record stream of one capture, let go in order whichever way it ends.
struct Recording {
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    ~Recording() {
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
    }
    std::string reason() const { return pa_strerror(context ? pa_context_errno(context) : PA_ERR_INTERNAL); }
};

void drainWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void*) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof count);
}
} // namespace

void PulseAudioCapture::start(Deliver deliver, Started started, Stopped stopped) {
    stop();
    loop_ = pa_mainloop_new();
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!loop_ || wakeFd_ < 0) {
        stop();
        if (started) started(std::string("no sound loop: ") + std::strerror(errno));
        return;
    }
    stopping_ = false;
    running_ = true;
    thread_ = std::thread([this, deliver = std::move(deliver), started = std::move(started),
                           stopped = std::move(stopped)]() mutable {
        run(std::move(deliver), std::move(started), std::move(stopped));
    });
}

void PulseAudioCapture::run(Deliver deliver, Started started, Stopped stopped) {
    pa_mainloop_api* api = pa_mainloop_get_api(loop_);
    pa_io_event* wake = api->io_new(api, wakeFd_, PA_IO_EVENT_INPUT, drainWake, nullptr);
    const AudioStreamDescription description{kRate, kChannels, AudioSampleFormat::float32, true};
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, kChannels};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(kBytesPerRead);

    std::string failure;
    bool recording = false;
    {
        Recording r;
        r.context = pa_context_new(api, "Lumivane");
        // Never starts a server of its own: the desktop's is the one whose sound is wanted.
        if (!r.context || pa_context_connect(r.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            failure = r.reason();
        std::vector<uint8_t> pending;
        while (failure.empty() && !stopping_) {
            if (pa_mainloop_iterate(loop_, 1, nullptr) < 0) {
                failure = "the sound loop ended";
                break;
            }
            if (stopping_) break;
            const pa_context_state_t contextState = pa_context_get_state(r.context);
            if (!PA_CONTEXT_IS_GOOD(contextState)) {
                failure = r.reason();
                break;
            }
            if (contextState != PA_CONTEXT_READY) continue;
            if (!r.stream) {
                r.stream = pa_stream_new(r.context, "system sound for the receiver", &spec, nullptr);
                if (!r.stream || pa_stream_connect_record(r.stream, "@DEFAULT_MONITOR@", &attributes,
                                                          PA_STREAM_ADJUST_LATENCY) < 0)
                    failure = r.reason();
                continue;
            }
            const pa_stream_state_t streamState = pa_stream_get_state(r.stream);
            if (!PA_STREAM_IS_GOOD(streamState)) {
                failure = r.reason();
                break;
            }
            if (streamState != PA_STREAM_READY) continue;
            if (!recording) {
                recording = true;
                if (started) started(std::nullopt);
            }
            while (failure.empty() && pa_stream_readable_size(r.stream) > 0) {
                const void* data = nullptr;
                size_t size = 0;
                if (pa_stream_peek(r.stream, &data, &size) < 0) {
                    failure = r.reason();
                    break;
                }
                // A hole (no data for the length) is skipped, as the server's own simple reader does.
                if (data)
                    pending.insert(pending.end(), static_cast<const uint8_t*>(data),
                                   static_cast<const uint8_t*>(data) + size);
                if (size > 0) pa_stream_drop(r.stream);
                size_t used = 0;
                for (; pending.size() - used >= kBytesPerRead && !stopping_; used += kBytesPerRead) {
                    AudioSampleBuffer buffer;
                    buffer.description = description;
                    buffer.frames = kFramesPerRead;
                    buffer.planes.emplace_back(pending.begin() + ptrdiff_t(used),
                                               pending.begin() + ptrdiff_t(used + kBytesPerRead));
                    if (deliver) deliver(buffer);
                }
                pending.erase(pending.begin(), pending.begin() + ptrdiff_t(used));
                if (size == 0) break;
            }
        }
    }
    api->io_free(wake);
    running_ = false;
    if (stopping_) return;
    if (!recording) {
        // The caller says it once: no server, a server that refuses, nothing to record.
        if (started) started(failure);
    } else if (stopped) {
        stopped(failure);
    }
}

void PulseAudioCapture::stop() {
    stopping_ = true;
    // Called from its own thread (a report's handler), the thread ends by itself; the next
    // stop or the destructor joins it.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) return;
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (loop_) pa_mainloop_free(loop_);
    loop_ = nullptr;
    if (wakeFd_ >= 0) close(wakeFd_);
    wakeFd_ = -1;
    running_ = false;
}

bool PulseAudioCapture::running() const {
    return running_.load();
}

} // namespace lumivane
