#pragma once
#include "platform/linux/ScreenRect.h"

#include <span>
#include <vector>

namespace lumivane {

// The parts of a picture to convert again, from the changed parts of several reads: a few
// rectangles that cover every changed pixel and little else. Reads report the same places again
// and again (each would be converted once per report), and drawing in far-apart places (a moving
// band and a clock in a corner) would make one bounding box of most of the screen. So the parts
// are cut into bands of rows; within a band their spans are joined where they overlap or nearly
// touch, and bands whose spans are the same join into one rectangle. Clipped to the picture.
std::vector<ScreenRect> coverChangedParts(std::span<const ScreenRect> parts, int width, int height);

} // namespace lumivane
