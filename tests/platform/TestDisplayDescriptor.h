#pragma once
#include "platform/DisplaySystem.h"

#include <cstdint>

namespace lumivane::testkit {

// The virtual display the display-system tests ask for: ours, at most w × h pixels.
inline VirtualDisplayDescriptor displayDescriptor(uint32_t w, uint32_t h) {
    VirtualDisplayDescriptor d;
    d.name = "Lumivane";
    d.vendorID = 0xEEEE;
    d.maxPixelsWide = w;
    d.maxPixelsHigh = h;
    return d;
}

} // namespace lumivane::testkit
