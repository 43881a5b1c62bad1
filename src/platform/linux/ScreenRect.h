#pragma once
#include <algorithm>
#include <string>

namespace lumivane {

// A part of a screen or picture in pixels.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;

    // Grown to even edges (4:2:0 chroma covers 2 x 2 pixels) and clipped to width x height.
    ScreenRect evenWithin(int limitWidth, int limitHeight) const {
        const int left = std::max(0, x) & ~1, top = std::max(0, y) & ~1;
        const int right = std::min(limitWidth, (x + width + 1) & ~1),
                  bottom = std::min(limitHeight, (y + height + 1) & ~1);
        return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
    }
    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(const ScreenRect& o) const {
        return o.x >= x && o.y >= y && o.x + o.width <= x + width && o.y + o.height <= y + height;
    }
    // As X geometry is written: "<width>x<height>+<x>+<y>".
    std::string text() const {
        return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
               std::to_string(y);
    }
    bool operator==(const ScreenRect&) const = default;
};

} // namespace lumivane
