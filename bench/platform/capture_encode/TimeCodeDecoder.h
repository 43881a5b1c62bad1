#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivane::bench {

// One encoded picture as it came out of a chain: Annex B bytes and the uptime at which it was out.
struct TimedPicture {
    std::vector<uint8_t> annexB;
    int64_t outMicros = 0;
};

// A decoded picture whose time code read back.
struct TimedReading {
    size_t index = 0;         // into the pictures given
    uint64_t drawnMicros = 0; // the time code
    double drawnToEncodedMs = 0;
};

// Decodes the pictures (H.264) after the run and reads their time codes.
std::vector<TimedReading> readTimeCodes(const std::vector<TimedPicture>& pictures);

} // namespace lumivane::bench
