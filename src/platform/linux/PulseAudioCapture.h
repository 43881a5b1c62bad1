#pragma once
#include "platform/AudioCapture.h"

#include <atomic>
#include <memory>
#include <thread>

struct pa_simple;

namespace lumivane {

// The system's sound from the sound server (PulseAudio or PipeWire's Pulse service): a record
// stream on the default output's monitor, 48 kHz float stereo, read in 10 ms buffers on a
// thread of its own. When no server answers, the tone stands in, so a demo still carries sound.
class PulseAudioCapture final : public AudioCapture {
public:
    PulseAudioCapture() = default;
    ~PulseAudioCapture() override { stop(); }

    bool start(Deliver deliver, Stopped stopped, std::string* error) override;
    void stop() override;
    bool running() const override;

    // Whether the last start fell back to the tone.
    bool usingTone() const { return tone_ != nullptr; }

private:
    void run(pa_simple* stream, Deliver deliver, Stopped stopped);

    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> running_{false};
    std::shared_ptr<AudioCapture> tone_;
};

} // namespace lumivane
