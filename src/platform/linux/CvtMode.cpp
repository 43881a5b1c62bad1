#include "platform/linux/CvtMode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivane {

namespace {

constexpr double kMinVerticalBlankMicroseconds = 460;
constexpr int kHorizontalBlank = 160;
constexpr int kHorizontalSync = 32;
constexpr int kVerticalFrontPorch = 3;
constexpr int kMinVerticalBackPorch = 6;
constexpr double kClockStepMHz = 0.25;

// The standard's vertical sync width names the aspect ratio to a receiver that reads it.
int verticalSyncFor(int width, int height) {
    const auto is = [&](int w, int h) {
        return height * w / h == width || (height * w + h - 1) / h == width;
    };
    if (is(4, 3)) return 4;
    if (is(16, 9)) return 5;
    if (is(16, 10)) return 6;
    if (is(5, 4) || is(15, 9)) return 7;
    return 10;
}

} // namespace

double CvtTiming::refreshRate() const {
    return htotal && vtotal ? double(dotClock) / (double(htotal) * vtotal) : 0;
}

std::optional<CvtTiming> cvtReducedBlanking(int width, int height, double refreshRate) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return std::nullopt;
    double rate = std::isfinite(refreshRate) ? std::clamp(refreshRate, 1.0, 240.0) : 60.0;
    const int vsync = verticalSyncFor(width, height);
    const int totalPixels = width + kHorizontalBlank;
    for (;;) {
        const double linePeriod = (1e6 / rate - kMinVerticalBlankMicroseconds) / height;
        const int blankLines = int(std::floor(kMinVerticalBlankMicroseconds / linePeriod)) + 1;
        const int totalLines =
            height + std::max(blankLines, kVerticalFrontPorch + vsync + kMinVerticalBackPorch);
        const double clockMHz =
            kClockStepMHz * std::floor(rate * totalLines * totalPixels / 1e6 / kClockStepMHz);
        if (clockMHz * 1e6 > double(std::numeric_limits<uint32_t>::max())) {
            rate = std::max(1.0, std::floor(rate * 0.9));
            continue;
        }
        CvtTiming t;
        t.width = uint16_t(width);
        t.height = uint16_t(height);
        t.hsyncStart = uint16_t(width + kHorizontalBlank / 2 - kHorizontalSync);
        t.hsyncEnd = uint16_t(t.hsyncStart + kHorizontalSync);
        t.htotal = uint16_t(totalPixels);
        t.vsyncStart = uint16_t(height + kVerticalFrontPorch);
        t.vsyncEnd = uint16_t(t.vsyncStart + vsync);
        t.vtotal = uint16_t(totalLines);
        t.dotClock = uint32_t(std::llround(clockMHz * 1e6));
        return t;
    }
}

} // namespace lumivane
