#pragma once

namespace lumivane {

// Whether the person asked for less motion: LUMIVANE_REDUCE_MOTION=1 or a setting by the program.
// Read on every use, so a change applies to the next animation.
namespace QELMotion {
bool reduced();
void setReduced(bool reduced);
} // namespace QELMotion

} // namespace lumivane
