#include "support/KGFrameRatePacer.h"

namespace lumivane {

bool KGFrameRatePacer::shouldEmit(CMTime t) {
    if (!frameInterval.isValid()) return true;
    if (!t.isValid() || t.isIndefinite()) return true;
    if (!nextDeadline) {
        nextDeadline = t + frameInterval;
        return true;
    }
    const CMTime deadline = *nextDeadline;
    if (t < deadline - frameInterval) {
        nextDeadline = t + frameInterval;
        return true;
    }
    if (t + deadlineTolerance < deadline) return false;
    nextDeadline = (t - deadline > frameInterval) ? t + frameInterval : deadline + frameInterval;
    return true;
}

} // namespace lumivane
