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
    return std::max({Duration(0), due_ - leeway_ - time, last_ + minimumInterval() - time});
}

KGHandOverPacer::Duration KGHandOverPacer::holdFor(Duration time) const {
    const Duration wait = waitBefore(time);
    if (wait == Duration(0)) return wait;
    // Only the minimum interval since a late hand-over keeps it: the screen is not ahead of the
    // rate, so no newer picture is coming to take its place, and it goes as soon as it may.
    if (due_ - leeway_ - time <= Duration(0)) return wait;
    return wait + (lastHeld_ ? frameInterval_ : grace());
}

void KGHandOverPacer::handedOver(Duration time, bool held) {
    lastHeld_ = held;
    // A picture up to one interval late keeps the schedule, so the next one, read on time, is not
    // held for the late one's sake; later than that (a pause) the schedule starts from it.
    if (!started_ || time < due_ - 2 * frameInterval_ || time > due_ + frameInterval_) {
        due_ = time + frameInterval_;
    } else {
        due_ += frameInterval_;
    }
    last_ = time;
    started_ = true;
}

} // namespace lumivane
