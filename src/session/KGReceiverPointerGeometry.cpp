#include "session/KGReceiverPointerGeometry.h"

#include <algorithm>
#include <cmath>

namespace lumivane::KGReceiverPointerGeometry {

namespace {
// A NaN lands on 0.
double clampTo(double v, double max) {
    if (v >= 0 && v <= max) return v;
    if (v > max) return max;
    return 0;
}
} // namespace

double scale(const EventRect& b, int64_t frameWidth, int64_t frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0 || !(b.width > 0) || !(b.height > 0)) return 1.0;
    return std::min(double(frameWidth) / b.width, double(frameHeight) / b.height);
}

Placement place(EventPoint point, const EventRect& b, int64_t frameWidth, int64_t frameHeight) {
    const double s = scale(b, frameWidth, frameHeight);
    const double offsetX = (double(frameWidth) - b.width * s) * 0.5;
    const double offsetY = (double(frameHeight) - b.height * s) * 0.5;
    const double dx = point.x - b.minX(), dy = point.y - b.minY();
    Placement p;
    p.visible = dx >= 0 && dx <= b.width && dy >= 0 && dy <= b.height;
    p.x = static_cast<int64_t>(std::floor(offsetX + clampTo(dx, b.width) * s));
    p.y = static_cast<int64_t>(std::floor(offsetY + clampTo(dy, b.height) * s));
    return p;
}

} // namespace lumivane::KGReceiverPointerGeometry
