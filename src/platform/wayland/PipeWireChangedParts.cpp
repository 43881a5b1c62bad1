#include "platform/wayland/PipeWireChangedParts.h"

#include "platform/linux/ChangedArea.h"

#include <cstring>

namespace lumivane {
namespace {

constexpr int kTile = 64;           // pixels on a side
constexpr size_t kKeptChanges = 16; // pictures whose changes are remembered

bool tileChanged(const uint8_t* now, const uint8_t* before, int stride, int x, int y, int width, int height) {
    const size_t bytes = size_t(width) * 4;
    for (int row = y; row < y + height; ++row) {
        const size_t offset = size_t(row) * size_t(stride) + size_t(x) * 4;
        if (std::memcmp(now + offset, before + offset, bytes) != 0) return true;
    }
    return false;
}

} // namespace

std::vector<ScreenRect> pipeWireChangedParts(const uint8_t* now, const uint8_t* before, int stride, int width,
                                             int height) {
    std::vector<ScreenRect> parts;
    for (int y = 0; y < height; y += kTile) {
        const int rows = std::min(kTile, height - y);
        int first = -1, last = -1;
        for (int x = 0; x < width; x += kTile)
            if (tileChanged(now, before, stride, x, y, std::min(kTile, width - x), rows)) {
                if (first < 0) first = x;
                last = x;
            }
        if (first >= 0) parts.push_back({first, y, std::min(width, last + kTile) - first, rows});
    }
    return parts;
}

std::optional<std::vector<ScreenRect>>
ChangedPartsHistory::plan(const AVFrame* picture, std::optional<std::vector<ScreenRect>> changed, int width,
                          int height) {
    ++handedOn_;
    if (changed)
        changes_.emplace_back(handedOn_, std::move(*changed));
    else
        changes_.clear();
    if (changes_.size() > kKeptChanges) changes_.pop_front();
    // The number of the picture this buffer last held; none for a buffer not seen before.
    const auto held = pictures_.find(picture);
    const bool seen = held != pictures_.end();
    const uint64_t holds = seen ? held->second : 0;
    pictures_[picture] = handedOn_;
    if (!seen || changes_.empty() || holds + 1 < changes_.front().first) return std::nullopt;
    std::vector<ScreenRect> parts;
    for (const auto& [number, rects] : changes_)
        if (number > holds) parts.insert(parts.end(), rects.begin(), rects.end());
    return coverChangedParts(parts, width, height);
}

void ChangedPartsHistory::clear() {
    changes_.clear();
    pictures_.clear();
}

} // namespace lumivane
