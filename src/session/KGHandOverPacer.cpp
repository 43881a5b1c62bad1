#include "session/KGHandOverPacer.h"

#include <algorithm>

namespace lumivane {

KGHandOverPacer::KGHandOverPacer(Duration frameInterval, Duration minimumInterval)
    : frameInterval_(std::max(frameInterval, Duration(1))),
      leeway_(frameInterval_ - std::clamp(minimumInterval, Duration(0), frameInterval_)) {}

KGHandOverPacer::Duration KGHandOverPacer::waitBefore(Duration time) const {
    // A time far before the last hand-over belongs to another time base (a restarted source):
    // it starts afresh.
    if (!started_ || time < due_ - 2 * frameInterval_) return Duration(0);
    return std::max(Duration(0), due_ - leeway_ - time);
}

KGHandOverPacer::Duration KGHandOverPacer::holdFor(Duration time) const {
    const Duration wait = waitBefore(time);
    if (wait == Duration(0)) return wait;
    return wait + (lastHeld_ ? frameInterval_ : grace());
}

void KGHandOverPacer::handedOver(Duration time, bool held) {
    lastHeld_ = held;
    if (!started_ || time < due_ - 2 * frameInterval_ || time > due_) {
        due_ = time + frameInterval_;
    } else {
        due_ += frameInterval_;
    }
    started_ = true;
}

} // namespace lumivane
