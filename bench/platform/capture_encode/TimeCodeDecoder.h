#pragma once
#include <cstdint>
#include <vector>

namespace lumivane::bench {

// One encoded picture as it came out of a chain: Annex B bytes and the uptime at which it was out.
struct TimedPicture {
    std::vector<uint8_t> annexB;
    int64_t outMicros = 0;
};

// Decodes the pictures (H.264) after the run and returns, for each whose time code reads, the
// time from drawing to being encoded, in milliseconds.
std::vector<double> drawnToEncodedMillis(const std::vector<TimedPicture>& pictures);

} // namespace lumivane::bench
