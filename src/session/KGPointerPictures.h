#pragma once
#include "link/KGMonitorCursorImage.h"
#include "platform/EventSystem.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumivane {

// The pointer's shape as the receiver knows it (the cursor packet's `type`), and its picture.
namespace KGPointerPictures {

// Shape numbers.
enum CursorType : int64_t {
    arrow = 0,
    iBeam = 1,
    pointingHand = 2,
    resizeLeftRight = 3,
    resizeUpDown = 4,
    hand = 5,
    crosshair = 6,
    resizeNorthWestSouthEast = 7,
    resizeNorthEastSouthWest = 8,
};

// The shape of a standard pointer by the name the desktop gives it (X cursor-theme names and
// their CSS aliases); none for a name the table does not hold.
std::optional<int64_t> standardCursorType(const std::string& name);

// The standard table first; otherwise the shape guessed from the picture's size and hot spot
// (sizes in points): a hot spot at the top a little right of the left edge is a pointing hand;
// centred on both axes an I-beam when taller than wide, else a left-right resize; anything else
// an arrow.
int64_t cursorType(const CursorPicture& cursor, double pointsPerPixel = 1.0);

// The picture for the receiver at `pixelsPerPoint` of the streamed frame: the bitmap scaled by
// that (its longer side at most 256 pixels), the hot spot scaled alike, and the size to draw it
// at in frame pixels (at most 1024). None when the picture is empty or the scale is not positive.
std::optional<KGMonitorCursorImage> pointerPicture(const CursorPicture& cursor, double pixelsPerPoint,
                                                   double pointsPerPixel = 1.0);

} // namespace KGPointerPictures

} // namespace lumivane
