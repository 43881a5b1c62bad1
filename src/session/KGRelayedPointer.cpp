#include "session/KGRelayedPointer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace lumivane::KGRelayedPointer {

namespace {
bool near(EventPoint a, EventPoint b) {
    return std::abs(a.x - b.x) <= kChainTolerance && std::abs(a.y - b.y) <= kChainTolerance;
}

const EventRect* firstContaining(const std::vector<EventRect>& displays, EventPoint p) {
    for (const auto& d : displays)
        if (d.contains(p)) return &d;
    return nullptr;
}

double axisDistance(double v, double min, double max) {
    return std::max({min - v, v - (max - 1), 0.0});
}
} // namespace

std::optional<EventPoint> start(std::optional<EventPoint> cached,
                                const std::vector<EventPoint>& recentTargets,
                                std::optional<EventPoint> real) {
    if (!cached) return real;
    if (!real) return cached;
    if (near(*cached, *real)) return cached;
    for (const auto& t : recentTargets)
        if (near(t, *real)) return cached;
    return real;
}

EventPoint clamp(EventPoint p, const EventRect& r) {
    double x = p.x <= r.minX() ? r.minX() : p.x;
    x = std::min(x, r.maxX() - 1);
    double y = p.y <= r.minY() ? r.minY() : p.y;
    y = std::min(y, r.maxY() - 1);
    return {x, y};
}

EventPoint target(EventPoint from, int64_t dx, int64_t dy, const std::vector<EventRect>& displays) {
    const EventPoint c{from.x + double(dx), from.y + double(dy)};
    if (displays.empty() || firstContaining(displays, c)) return c;
    const EventPoint horizontal{c.x, from.y}, vertical{from.x, c.y};
    const bool mostlyVertical = std::llabs(dx) < std::llabs(dy);
    for (EventPoint axis :
         mostlyVertical ? std::array{vertical, horizontal} : std::array{horizontal, vertical})
        if (auto* d = firstContaining(displays, axis)) return clamp(c, *d);
    if (auto* d = firstContaining(displays, from)) return clamp(c, *d);
    const EventRect* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& d : displays) {
        const double ax = axisDistance(from.x, d.minX(), d.maxX());
        const double ay = axisDistance(from.y, d.minY(), d.maxY());
        const double distance = ax * ax + ay * ay;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &d;
        }
    }
    return best ? clamp(c, *best) : c;
}

std::string displayName(uint32_t displayID, uint32_t iMac, bool builtIn) {
    if (displayID == iMac) return "the iMac";
    if (builtIn) return "this computer's built-in display";
    return "display " + std::to_string(displayID);
}

} // namespace lumivane::KGRelayedPointer
