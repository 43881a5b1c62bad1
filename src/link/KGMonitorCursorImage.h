#pragma once
#include <cstdint>
#include <vector>

namespace lumivane {

// A pointer picture for the receiver to draw (binary packet, built by
// KGMonitorProtocol::makeCursorImagePacket). `bgra` holds width × height pixels, 4 bytes each,
// rows back to back.
struct KGMonitorCursorImage {
    uint32_t id = 0;
    int64_t width = 0;
    int64_t height = 0;
    int64_t hotX = 0;
    int64_t hotY = 0;
    int64_t frameWidth = 0;
    int64_t frameHeight = 0;
    std::vector<uint8_t> bgra;

    bool operator==(const KGMonitorCursorImage&) const = default;
};

} // namespace lumivane
