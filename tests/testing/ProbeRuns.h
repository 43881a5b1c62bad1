#pragma once
#include "platform/RealtimeEncoderProbe.h"
#include "testing/Eventually.h"

#include <chrono>
#include <initializer_list>

namespace lumivane::testkit {

// Whether the probe's runs for the codecs at the size end in time, as its figures tell: asked
// first, it starts them; a codec that needs no run has ended at once. A run of real encoders on a
// loaded machine under the sanitizers takes seconds: the wait is generous.
inline bool probeRunsEnd(RealtimeEncoderProbe& probe, std::initializer_list<VideoCodec> codecs, int width,
                         int height) {
    return eventually(
        [&] {
            for (const VideoCodec codec : codecs)
                if (probe.figures(codec, width, height).running) return false;
            return true;
        },
        std::chrono::minutes(2));
}

} // namespace lumivane::testkit
