#pragma once
#include "platform/EventSystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// Where an injected relative move starts and lands, and how the display it lands on is named.
// Injected moves chain from the last injected position while the real pointer stays within
// 2 points of it (or of a recent one); otherwise the person moved the pointer here and the move
// starts from the real position. A destination always lies on a display.
namespace KGRelayedPointer {

inline constexpr double kChainTolerance = 2.0;

std::optional<EventPoint> start(std::optional<EventPoint> cached,
                                const std::vector<EventPoint>& recentTargets, std::optional<EventPoint> real);
EventPoint target(EventPoint from, int64_t dx, int64_t dy, const std::vector<EventRect>& displays);
std::string displayName(uint32_t displayID, uint32_t iMac, bool builtIn);

// The point kept on `r`: at most one point inside its right and bottom edges.
EventPoint clamp(EventPoint p, const EventRect& r);

} // namespace KGRelayedPointer

} // namespace lumivane
