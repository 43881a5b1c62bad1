#pragma once

namespace lumivane {

// Whether the person asked for less motion: LUMIVANE_REDUCE_MOTION=1. Read on every use, so a
// change applies to the next animation.
namespace QELMotion {
bool reduced();
} // namespace QELMotion

} // namespace lumivane
