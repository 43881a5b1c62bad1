#include "console/KGSessionCardRules.h"

#include <cmath>
#include <cstdio>

namespace lumivane::KGSessionCardRules {

std::string percentText(double fraction) {
    // Beyond a million percent no level was meant, and the figure would not fit its tile.
    if (!std::isfinite(fraction) || std::fabs(fraction) >= 10000.0) return "–%";
    double whole = std::round(fraction * 100.0); // halves away from zero
    if (whole == 0) whole = 0;                   // no "-0%"
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", whole);
    return text;
}

bool connectEnabled(bool connected, bool hasDialAddresses) {
    return connected || hasDialAddresses;
}

bool removeEnabled(size_t sessionCount, bool connected, bool streaming) {
    return sessionCount != 1 && !connected && !streaming;
}

const char* chipKey(bool connected, bool streaming) {
    if (streaming) return "sender.status_chip.live";
    if (connected) return "sender.status_chip.connected";
    return "sender.status_chip.idle";
}

} // namespace lumivane::KGSessionCardRules
