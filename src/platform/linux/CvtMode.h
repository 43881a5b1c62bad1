#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace lumivane {

// A display mode's timings as RandR takes them (pixels, lines and the dot clock in Hz).
struct CvtTiming {
    uint16_t width = 0, height = 0;
    uint16_t hsyncStart = 0, hsyncEnd = 0, htotal = 0;
    uint16_t vsyncStart = 0, vsyncEnd = 0, vtotal = 0;
    uint32_t dotClock = 0;
    // Reduced blanking: horizontal sync positive, vertical sync negative.
    bool operator==(const CvtTiming&) const = default;

    // The refresh rate these timings give.
    double refreshRate() const;
};

// VESA CVT reduced-blanking timings for a mode of width x height at `refreshRate` Hz, with the
// width kept exact (a virtual output needs no 8-pixel cells). The rate is bounded to 1…240 Hz and
// lowered where the dot clock would leave RandR's 32 bits. Absent for a side of 0 or past 8192.
std::optional<CvtTiming> cvtReducedBlanking(int width, int height, double refreshRate);

} // namespace lumivane
