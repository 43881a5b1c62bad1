#pragma once
#include "platform/EventSystem.h"

#include <cstdint>

namespace lumivane {

// Maps a global pointer position onto the streamed frame: the display is fitted into the frame
// keeping its aspect and centred; positions are rounded down to frame pixels.
namespace KGReceiverPointerGeometry {

struct Placement {
    int64_t x = 0;
    int64_t y = 0;
    bool visible = false;
    bool operator==(const Placement&) const = default;
};

// The frame's pixels per display point, 1.0 when any size is not positive.
double scale(const EventRect& displayBounds, int64_t frameWidth, int64_t frameHeight);
Placement place(EventPoint point, const EventRect& displayBounds, int64_t frameWidth, int64_t frameHeight);

} // namespace KGReceiverPointerGeometry

} // namespace lumivane
