#pragma once
#include "link/QELSecureLink.h"
#include "platform/AudioCapture.h"
#include "session/RQAudioConverter.h"

#include <functional>
#include <memory>

namespace lumivane {

// The session's sound path: each captured buffer is converted and sent at once as one packet
// 0x23, with no buffering or retry. Called on the capturing thread, never the main thread.
class KGSoundRelay {
public:
    struct Host {
        // audioEnabled and the "audio-relay" capability; read on every buffer, from any thread.
        std::function<bool()> audioEnabled;
        std::function<bool()> audioAddonAvailable;
        // The session's link, copied under its lock, so a teardown can never free it mid-send.
        std::function<std::shared_ptr<QELSecureLink>()> link;
    };

    explicit KGSoundRelay(Host host) : host_(std::move(host)) {}

    void processAudio(const AudioSampleBuffer& buffer);
    RQAudioConverter& audioConverter() { return audioConverter_; }

private:
    Host host_;
    RQAudioConverter audioConverter_;
};

} // namespace lumivane
