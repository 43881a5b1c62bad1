#pragma once
#include "platform/AudioCapture.h"

#include <atomic>
#include <memory>
#include <thread>

struct pa_mainloop;

namespace lumivane {

// The system's sound from the sound server (PulseAudio or PipeWire's Pulse service): a record
// stream on the default output's monitor, 48 kHz float stereo, in 10 ms buffers. Connecting,
// recording and delivering all happen on a thread of its own with a main loop of its own, so a
// server that accepts and never answers holds only that thread, and a stop ends it at once.
// Without a server that lets it record, the start fails with the server's reason: no made-up
// sound stands in for this computer's.
class PulseAudioCapture final : public AudioCapture {
public:
    PulseAudioCapture() = default;
    ~PulseAudioCapture() override { stop(); }

    void start(Deliver deliver, Started started, Stopped stopped) override;
    void stop() override;
    bool running() const override;

private:
    void run(Deliver deliver, Started started, Stopped stopped);

    std::thread thread_;
    // Made by start, freed by stop once the thread has ended; stop wakes it through wakeFd_.
    pa_mainloop* loop_ = nullptr;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> running_{false};
};

} // namespace lumivane
