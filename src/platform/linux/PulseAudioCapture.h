#pragma once
#include "platform/AudioCapture.h"

#include <atomic>
#include <memory>
#include <thread>

struct pa_simple;

namespace lumivane {

// The system's sound from the sound server (PulseAudio or PipeWire's Pulse service): a record
// stream on the default output's monitor, 48 kHz float stereo, read in 10 ms buffers on a
// thread of its own. Without a server that lets it record, start fails with the server's reason:
// no made-up sound stands in for this computer's.
class PulseAudioCapture final : public AudioCapture {
public:
    PulseAudioCapture() = default;
    ~PulseAudioCapture() override { stop(); }

    bool start(Deliver deliver, Stopped stopped, std::string* error) override;
    void stop() override;
    bool running() const override;

private:
    void run(pa_simple* stream, Deliver deliver, Stopped stopped);

    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> running_{false};
};

} // namespace lumivane
