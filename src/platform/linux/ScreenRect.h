#pragma once
#include <algorithm>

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
    bool operator==(const ScreenRect&) const = default;
};

} // namespace lumivane
