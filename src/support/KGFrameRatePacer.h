#pragma once
#include "support/CMTime.h"

#include <optional>

namespace lumivane {

// Thins captured frames down to a target rate on a fixed grid of deadlines, so that small jitter
// does not shift the cadence, while a source that restarts or stalls re-anchors the grid.
struct KGFrameRatePacer {
    CMTime frameInterval = CMTime::invalid();
    CMTime deadlineTolerance = CMTime::make(1, 10000);
    std::optional<CMTime> nextDeadline;

    // True when the frame at `presentationTime` is to be encoded or sent.
    bool shouldEmit(CMTime presentationTime);
};

} // namespace lumivane
