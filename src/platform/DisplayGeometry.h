#pragma once

namespace lumivane {

// Global display space in points: the main display's origin is the anchor and y grows downward.
// Displays, pointer positions and injected events all use it.
struct DisplayPoint {
    double x = 0;
    double y = 0;
    bool operator==(const DisplayPoint&) const = default;
};

struct DisplayRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    // Left and top edges belong to the rectangle, right and bottom ones do not.
    bool contains(DisplayPoint p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool operator==(const DisplayRect&) const = default;
};

} // namespace lumivane
