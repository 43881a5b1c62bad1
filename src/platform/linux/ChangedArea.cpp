#include "platform/linux/ChangedArea.h"

#include <algorithm>
#include <utility>

namespace lumivane {

namespace {
// Rows per band (even, so bands keep 4:2:0 chroma rows whole), and the widest gap between two
// spans of a band that is converted rather than kept apart.
constexpr int kBandRows = 16;
constexpr int kJoinedGap = 32;

using Spans = std::vector<std::pair<int, int>>; // [left, right)
} // namespace

std::vector<ScreenRect> coverChangedParts(std::span<const ScreenRect> parts, int width, int height) {
    std::vector<ScreenRect> out;
    if (width <= 0 || height <= 0) return out;
    const int bands = (height + kBandRows - 1) / kBandRows;
    std::vector<Spans> spans(size_t(bands), Spans{});
    for (const auto& part : parts) {
        const int left = std::max(0, part.x), right = std::min(width, part.x + part.width);
        const int top = std::max(0, part.y), bottom = std::min(height, part.y + part.height);
        if (left >= right || top >= bottom) continue;
        for (int band = top / kBandRows; band <= (bottom - 1) / kBandRows; ++band)
            spans[size_t(band)].emplace_back(left, right);
    }
    for (auto& band : spans) {
        std::sort(band.begin(), band.end());
        Spans joined;
        for (const auto& span : band) {
            if (!joined.empty() && span.first <= joined.back().second + kJoinedGap)
                joined.back().second = std::max(joined.back().second, span.second);
            else
                joined.push_back(span);
        }
        band = std::move(joined);
    }
    for (int band = 0; band < bands;) {
        int end = band + 1;
        while (end < bands && spans[size_t(end)] == spans[size_t(band)])
            ++end;
        const int top = band * kBandRows, bottom = std::min(height, end * kBandRows);
        for (const auto& [left, right] : spans[size_t(band)])
            out.push_back({left, top, right - left, bottom - top});
        band = end;
    }
    return out;
}

} // namespace lumivane
