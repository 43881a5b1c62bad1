#pragma once
#include "platform/linux/ScreenRect.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

extern "C" {
struct AVFrame;
}

namespace lumivane {

// The parts of a screen picture (32-bit pixels, rows `stride` bytes apart) that differ from the
// picture before it: per band of rows, the span of tiles with a changed pixel. Empty when nothing
// changed. The compositor's own damage would say this; where it sends none, the comparison costs
// a read of both pictures, far less than converting the whole screen.
std::vector<ScreenRect> pipeWireChangedParts(const uint8_t* now, const uint8_t* before, int stride, int width,
                                             int height);

// Which parts a pool picture needs converted to show the newest screen: it holds the screen of an
// earlier picture, and the changes since then are known for the last few pictures only.
class ChangedPartsHistory {
public:
    // The parts to convert into `picture` (of a `width` x `height` screen) for the picture handed
    // on now, whose changes from the one before are `changed` (none: unknown); no value: the whole
    // screen.
    std::optional<std::vector<ScreenRect>>
    plan(const AVFrame* picture, std::optional<std::vector<ScreenRect>> changed, int width, int height);
    // The picture's conversion failed: it holds no known screen.
    void forget(const AVFrame* picture) { pictures_.erase(picture); }
    void clear();

private:
    uint64_t handedOn_ = 0;
    // Per picture handed on (by its number), what it changed; unknown changes end the list.
    std::deque<std::pair<uint64_t, std::vector<ScreenRect>>> changes_;
    std::map<const AVFrame*, uint64_t> pictures_; // the number of the picture each one holds
};

} // namespace lumivane
