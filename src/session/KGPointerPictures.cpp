#include "session/KGPointerPictures.h"

#include "link/KGMonitorProtocol.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace lumivane::KGPointerPictures {

namespace {
constexpr std::pair<std::string_view, int64_t> kStandardNames[] = {
    {"left_ptr", arrow},
    {"default", arrow},
    {"arrow", arrow},
    {"top_left_arrow", arrow},
    {"xterm", iBeam},
    {"text", iBeam},
    {"ibeam", iBeam},
    {"hand1", pointingHand},
    {"hand2", pointingHand},
    {"pointer", pointingHand},
    {"pointing_hand", pointingHand},
    {"sb_h_double_arrow", resizeLeftRight},
    {"h_double_arrow", resizeLeftRight},
    {"ew-resize", resizeLeftRight},
    {"col-resize", resizeLeftRight},
    {"e-resize", resizeLeftRight},
    {"w-resize", resizeLeftRight},
    {"left_side", resizeLeftRight},
    {"right_side", resizeLeftRight},
    {"size_hor", resizeLeftRight},
    {"split_h", resizeLeftRight},
    {"sb_v_double_arrow", resizeUpDown},
    {"v_double_arrow", resizeUpDown},
    {"ns-resize", resizeUpDown},
    {"row-resize", resizeUpDown},
    {"n-resize", resizeUpDown},
    {"s-resize", resizeUpDown},
    {"top_side", resizeUpDown},
    {"bottom_side", resizeUpDown},
    {"size_ver", resizeUpDown},
    {"split_v", resizeUpDown},
    {"grab", hand},
    {"grabbing", hand},
    {"openhand", hand},
    {"closedhand", hand},
    {"crosshair", crosshair},
    {"cross", crosshair},
    {"tcross", crosshair},
    {"nwse-resize", resizeNorthWestSouthEast},
    {"nw-resize", resizeNorthWestSouthEast},
    {"se-resize", resizeNorthWestSouthEast},
    {"top_left_corner", resizeNorthWestSouthEast},
    {"bottom_right_corner", resizeNorthWestSouthEast},
    {"size_fdiag", resizeNorthWestSouthEast},
    {"bd_double_arrow", resizeNorthWestSouthEast},
    {"nesw-resize", resizeNorthEastSouthWest},
    {"ne-resize", resizeNorthEastSouthWest},
    {"sw-resize", resizeNorthEastSouthWest},
    {"top_right_corner", resizeNorthEastSouthWest},
    {"bottom_left_corner", resizeNorthEastSouthWest},
    {"size_bdiag", resizeNorthEastSouthWest},
    {"fd_double_arrow", resizeNorthEastSouthWest},
};

constexpr double kCentredTolerance = 2.0;

// Rounds half away from zero.
int64_t roundOut(double v) {
    return static_cast<int64_t>(std::round(v));
}
} // namespace

std::optional<int64_t> standardCursorType(const std::string& name) {
    for (auto [standard, type] : kStandardNames)
        if (standard == name) return type;
    return std::nullopt;
}

int64_t cursorType(const CursorPicture& cursor, double pointsPerPixel) {
    if (auto standard = standardCursorType(cursor.name)) return *standard;
    const double w = cursor.width * pointsPerPixel, h = cursor.height * pointsPerPixel;
    const double hx = cursor.hotX * pointsPerPixel, hy = cursor.hotY * pointsPerPixel;
    if (w <= 0 || h <= 0) return arrow;
    if (hx > 0 && hx < 10 && hy == 0) return pointingHand;
    if (!(std::abs(hx - w / 2) < kCentredTolerance)) return arrow;
    if (std::abs(hy - h / 2) < kCentredTolerance) return h > w ? iBeam : resizeLeftRight;
    return arrow;
}

std::optional<KGMonitorCursorImage> pointerPicture(const CursorPicture& cursor, double p,
                                                   double pointsPerPixel) {
    const double w = cursor.width * pointsPerPixel, h = cursor.height * pointsPerPixel;
    if (!(w > 0) || !(h > 0) || !(p > 0) || !std::isfinite(p)) return std::nullopt;
    if (cursor.bgra.size() != size_t(cursor.width) * size_t(cursor.height) * 4) return std::nullopt;
    double s = p;
    if (std::max(w, h) * p > KGMonitorProtocol::kCursorImageMaxSide)
        s = KGMonitorProtocol::kCursorImageMaxSide / std::max(w, h);
    KGMonitorCursorImage image;
    image.width = std::max<int64_t>(1, roundOut(w * s));
    image.height = std::max<int64_t>(1, roundOut(h * s));
    image.hotX = std::clamp<int64_t>(roundOut(cursor.hotX * pointsPerPixel * s), 0, image.width);
    image.hotY = std::clamp<int64_t>(roundOut(cursor.hotY * pointsPerPixel * s), 0, image.height);
    image.frameWidth =
        std::min(KGMonitorProtocol::kCursorFrameMaxSide, std::max<int64_t>(1, roundOut(w * p)));
    image.frameHeight =
        std::min(KGMonitorProtocol::kCursorFrameMaxSide, std::max<int64_t>(1, roundOut(h * p)));
    // Nearest source pixel for each target pixel; premultiplied colour survives that unchanged.
    image.bgra.resize(size_t(image.width * image.height * 4));
    for (int64_t y = 0; y < image.height; ++y) {
        const int64_t sy =
            std::min<int64_t>(cursor.height - 1, int64_t((y + 0.5) * cursor.height / double(image.height)));
        for (int64_t x = 0; x < image.width; ++x) {
            const int64_t sx =
                std::min<int64_t>(cursor.width - 1, int64_t((x + 0.5) * cursor.width / double(image.width)));
            std::copy_n(cursor.bgra.begin() + (sy * cursor.width + sx) * 4, 4,
                        image.bgra.begin() + (y * image.width + x) * 4);
        }
    }
    return image;
}

} // namespace lumivane::KGPointerPictures
