#pragma once
#include <QtGlobal>

namespace lumivane::testkit {

// Asks the views for less motion the way a person does (LUMIVANE_REDUCE_MOTION), from the next
// animation on: a case that looks at a phase's page, not at the way there, turns it on.
inline void setReducedMotion(bool reduced) {
    qputenv("LUMIVANE_REDUCE_MOTION", reduced ? "1" : "0");
}

} // namespace lumivane::testkit
